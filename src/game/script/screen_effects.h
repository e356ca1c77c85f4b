#pragma once

#include <array>
#include <cstdint>
#include <string>

// The effects that scripts lay over the whole screen: the screen tone, the screen filters (a blur and a colour
// shift, run in place on a screen-size work graph), transitions from a saved screen into the new one, and saving
// a region of the screen as an image. The frame loop calls the steps in its drawing order; the commands of
// docs/scripting.md start the effects.

/// The screen filters; both may run at once, the blur first.
enum ScreenFilterKind : int32_t { kScreenFilterNone = 0, kScreenFilterBlur = 1, kScreenFilterColour = 2 };

/// A filter's values moving from `start` to `target` over `duration` updates, `left` of them to go. The blur has
/// one value, its strength (0 to 1600); the colour shift three: hue (-180 to 180 degrees), saturation and
/// brightness (-255 to 255). A filter whose values are all 0 does nothing.
struct ScreenFilterState {
  std::array<int32_t, 3> start{};
  std::array<int32_t, 3> target{};
  int32_t duration = 0;
  int32_t left = 0;

  [[nodiscard]] std::array<int32_t, 3> Current() const;
  [[nodiscard]] bool Active() const;
};

/// How a transition shows the saved screen going: faded out as a whole, or wiped along the grey levels of a rule
/// image (dark pixels go first).
enum TransitionKind : int32_t { kTransitionFade = 0, kTransitionRule = 1 };

struct ScreenEffects {
  ScreenFilterState blur;
  ScreenFilterState colour;
  /// The screen-size graph that the filters work on in place; -1 until a filter first runs.
  int32_t filter_screen = -1;

  TransitionKind transition_kind = kTransitionFade;
  int32_t transition_frames = 0;
  int32_t transition_left = 0;
  /// How many grey levels of the rule image the wipe's soft edge spans (1 to 255).
  int32_t transition_softness = 1;
};
extern ScreenEffects g_ScreenEffects;

// The commands.

/// Moves the blur or the colour shift to `values` over `frames` updates (at once for 0 or less); kind 0 stops both.
/// False for an unknown kind.
[[nodiscard]] bool SetScreenFilter(int32_t kind, const std::array<int32_t, 3>& values, int32_t frames);
/// Saves the screen as it was last drawn and shows it going over `frames` updates into what is drawn from now on,
/// faded or wiped along the rule image `rule_file` (a file below the game folder; loaded once and kept while the
/// name stays). False, with nothing started, for a bad kind or when the screen cannot be saved or the rule image
/// cannot be loaded.
[[nodiscard]] bool StartScreenTransition(int32_t kind, int32_t frames, const std::string& rule_file, int32_t softness);
/// Writes the region (x, y, width, height) in game pixels of the screen as it was last drawn into `file`, below the
/// game folder: a JPEG when the name ends in ".jpg" or ".jpeg", else a PNG. The region is cut to the screen. False
/// when nothing is left of it or the file cannot be written.
[[nodiscard]] bool SaveScreenRegion(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& file);

/// The rule image `file_name` (below the data folder) as a blend graph of the screen's size, its grey levels stretched
/// over the screen; -1 when it cannot be read. The screen state loads and reloads its transition rule with it.
[[nodiscard]] int32_t LoadTransitionRule(const std::string& file_name);

// The frame loop.

/// One update of the running filters and transition.
void UpdateScreenEffects();
/// The draw brightness that the map layers are drawn with: each dark part of the screen tone (a component t of -255
/// to 0) makes its channel 255 + t, which the character sprites also go back to after drawing.
void ApplyToneBrightness();
/// The screen steps after the map layers: the bright parts of the tone added over the screen, then the filters. The
/// frame takes the map-screen copy after them. Leaves the draw brightness at 255.
void DrawScreenToneAndFilters();
/// The last step of the frame: the saved screen of a running transition over everything else.
void DrawScreenTransition();
/// Back to no filter and no transition, deleting the work graph, the saved screen and the rule (the title, a loaded
/// game).
void ResetScreenEffects();
