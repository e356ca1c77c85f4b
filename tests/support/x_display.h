#pragma once

#include <string>
#include <vector>

namespace test {

/// A private virtual X server for one test: started on a free display number, named in DISPLAY (and chosen as
/// the video driver) while it lives, and stopped at the end, or when the thread that made it ends first (as it does
/// in a test's process that crashes).
class XDisplay {
 public:
  XDisplay(int width, int height, int depth = 24);
  /// A server with one X screen per size given, each at `depth`: the displays a program sees as several monitors.
  struct ScreenSize {
    int width, height;
  };
  explicit XDisplay(const std::vector<ScreenSize>& screens, int depth = 24);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  /// False when the X server program is missing or would not start: the test should skip.
  bool Ok() const { return pid_ > 0; }
  const std::string& Name() const { return name_; }

  /// Ends the server now, as a lost display would end for its clients; the destructor then only restores DISPLAY.
  void Stop();

  /// The window `id` as rows of 8-bit red, green, blue, read from the X server.
  std::vector<unsigned char> CaptureRgb(unsigned long id, int width, int height) const;

 private:
  int pid_ = -1;
  bool stopped_ = false;
  std::string name_;
  std::string previous_display_;
  std::string previous_driver_;
};

/// True where the X server is installed on purpose (the CI run): a test that cannot start one there fails rather
/// than skips, so that the window tests cannot pass unseen.
bool XServerRequired();

/// Asks a window to close as a window manager would: the WM_DELETE_WINDOW message, sent on the current display.
void SendCloseRequest(unsigned long window);

/// Keeps the software GL driver loaded to the end of the process, so that the leak checker can name its lasting
/// blocks. Tests that draw with GL call it before they make their first context.
void KeepSoftwareGlDriverLoaded();

}  // namespace test
