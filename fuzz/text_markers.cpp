// Marked text from the outside (a save, a data file, a script's strings): the text box measures and draws any
// bytes, every marker cut short or with any argument, inside the text and without stopping.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/text/text_box.h"

namespace {

const TextBoxDrawCalls kNoDrawing{
    [](int, int, const char*, unsigned, int, unsigned) { return 0; },
    [](float, float, double, double, const char*, unsigned, int, unsigned) { return 0; },
    [](int, int, double, double, double, unsigned, int, unsigned, const char*) { return 0; },
    [](const char* text, int) { return static_cast<int>(std::string{text}.size()) * 10; },
    [](int, int, int, int, int) { return 0; },
    [](int, int, double, double, double, int) { return 0; },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_TextDrawCalls = &kNoDrawing;
  // The first byte chooses a choice box, the typing progress and a turn, so that those paths are reached too.
  const uint8_t mode = data[0];
  Game_TextBox box;
  box.choiceMode = mode & 1;
  choiceCount = mode >> 4;
  box.sourceText.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  int32_t width = 0;
  int32_t height = 0;
  (void)box.Measure(&width, &height);  // Only the size is looked at.
  box.typingProgress = (mode & 2) ? 1e6 : (mode >> 2);
  box.Draw(true, (mode & 8) ? 0.7 : 0.0, 1.0, 1.0);
  box.Draw(true, 0.0, 1.5, 0.5);
  return 0;
}
