#include "support/x_display.h"

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/files.h"

namespace test {
namespace {

constexpr int kFirstDisplay = 71;
constexpr int kLastDisplay = 199;
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(10);

bool DisplayInUse(int number) {
  const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  return std::filesystem::exists(lock) || std::filesystem::exists(socket);
}

// True once display `number`'s lock names `server`: two tests that chose the same free number both see the winner's
// socket, so only the lock tells whose server it is.
bool ServerOwnsDisplay(int number, pid_t server) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  long owner = 0;
  return (lock >> owner) && owner == server;
}

bool ProgramExists(const char* path) { return access(path, X_OK) == 0; }

// Ends our server of display `number` and reaps it. The server looks for its end only between its waits for
// clients, so a request to end that comes just before a wait (as one after the last client has left often does) is
// seen when the wait ends: after the screen saver's ten minutes. The request is repeated until the server has
// gone; one that is still there after kStopWait is killed, and the lock and socket it leaves are taken away.
void EndServer(pid_t server, int number) {
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  while (std::chrono::steady_clock::now() < deadline) {
    kill(server, SIGTERM);
    for (int check = 0; check < 10; ++check) {
      const pid_t ended = waitpid(server, nullptr, WNOHANG);
      if (ended == server || (ended < 0 && errno == ECHILD)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const bool owned = ServerOwnsDisplay(number, server);
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  if (owned) {
    std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(number));
    std::filesystem::remove("/tmp/.X" + std::to_string(number) + "-lock");
  }
}

std::string Remember(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Restore(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

}  // namespace

XDisplay::XDisplay(int width, int height, int depth) : XDisplay(std::vector<ScreenSize>{{width, height}}, depth) {}

XDisplay::XDisplay(const std::vector<ScreenSize>& screens, int depth) {
  constexpr const char* kServer = "/usr/bin/Xvfb";
  if (!ProgramExists(kServer)) return;
  // Each test runs in its own process: its id spreads concurrent tests over the display numbers.
  const int span = kLastDisplay - kFirstDisplay + 1;
  for (int attempt = 0; attempt < span; ++attempt) {
    const int number = kFirstDisplay + (static_cast<int>(getpid()) + attempt) % span;
    if (DisplayInUse(number)) continue;
    const std::string display = ":" + std::to_string(number);
    // Without -noreset the server resets when its last client leaves, and a test that reconnects meanwhile fails.
    std::vector<std::string> words{kServer, display};
    for (size_t index = 0; index < screens.size(); ++index) {
      words.insert(words.end(), {"-screen", std::to_string(index),
                                 std::to_string(screens[index].width) + "x" + std::to_string(screens[index].height) +
                                     "x" + std::to_string(depth)});
    }
    words.insert(words.end(), {"-nolisten", "tcp", "-ac", "-noreset"});
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      // The server ends with the test's process, however that ends: a process that dies without unwinding (a crash,
      // the out-of-memory killer) never runs the destructor, and a server left running (it never resets) would keep
      // the test's output open, so that the test runner waits for that output to its timeout. The signal goes with
      // the thread that made the server, which is the test's own.
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
      execv(kServer, arguments.data());
      _exit(127);
    }
    if (child < 0) return;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    bool up = false, reaped = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(socket) && ServerOwnsDisplay(number, child)) {
        up = true;
        break;
      }
      if (waitpid(child, nullptr, WNOHANG) == child) {  // Lost the number to another server.
        reaped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!up) {
      if (!reaped) EndServer(child, number);
      continue;
    }
    pid_ = child;
    name_ = display;
    previous_display_ = Remember("DISPLAY");
    previous_driver_ = Remember("SDL_VIDEODRIVER");
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return;
  }
}

void XDisplay::Stop() {
  if (pid_ <= 0 || stopped_) return;
  EndServer(pid_, std::stoi(name_.substr(1)));
  stopped_ = true;
}

XDisplay::~XDisplay() {
  if (pid_ <= 0) return;
  Stop();
  Restore("DISPLAY", previous_display_);
  Restore("SDL_VIDEODRIVER", previous_driver_);
}

std::vector<unsigned char> XDisplay::CaptureRgb(unsigned long id, int width, int height) const {
  if (id == 0) return {};  // Window 0 would make the capture wait for a click.
  const std::string file = "capture_" + std::to_string(id) + ".rgb";
  // A window that has gone can leave the capture waiting for good, holding the play tests' lock: bound it.
  std::filesystem::remove(file);
  RunCommand("DISPLAY=" + name_ + " timeout 30 /usr/bin/import -window " + std::to_string(id) +
             " -depth 8 rgb:" + file);
  if (!std::filesystem::exists(file)) return {};
  const Bytes bytes = ReadFile(file);
  std::vector<unsigned char> rgb(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) rgb[i] = static_cast<unsigned char>(bytes[i]);
  if (rgb.size() != static_cast<size_t>(width) * height * 3) rgb.clear();
  return rgb;
}

bool XServerRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != 0;
}

void SendCloseRequest(unsigned long window) {
  RunPython(R"(
import ctypes
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]
d = x.XOpenDisplay(None)
event = ClientMessage(type=33, window=)" +
            std::to_string(window) + R"(, format=32)
event.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
event.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, event.window, 0, 0, ctypes.byref(event))
# Not only written but taken by the server before this connection goes: a request still in flight when the client
# hangs up can be dropped with it.
x.XSync(d, 0)
x.XCloseDisplay(d)
)");
}

void KeepSoftwareGlDriverLoaded() { dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE); }

}  // namespace test
