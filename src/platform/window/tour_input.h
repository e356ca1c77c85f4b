#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The tour: an unattended run of the player that plays a schedule of keys counted in game frames and records
/// what the run shows, so that the same schedule gives the same game however fast the machine is. It is on when
/// the environment variable ZOLT_TOUR names a schedule file (its format is in tour_schedule.h) at the first of
/// these calls. Under it the window opens on SDL's offscreen video, so no display is needed; the keys come from
/// the schedule and not from the keyboard; no game controller is opened and no message box waits for an answer.
/// A schedule that cannot be read is reported on the standard error stream and closes the window at once.
[[nodiscard]] bool TourRunning();

/// The number that the game's random numbers start from under the tour, when its schedule gives one.
[[nodiscard]] std::optional<uint32_t> TourRandomSeed();

/// The frame loop calls this once per frame, after it has read its input: the next frame's keys take effect.
void AdvanceTourFrame();

/// True in a frame whose live handles and memory the tour's schedule wants reported, until the frame is advanced.
[[nodiscard]] bool TourReportDue();

/// Adds a line to "Report.txt" in the tour's output folder: "frame=N resident_kib=N" (the frames passed and the
/// process's resident memory), then `counts`, words of the form "name=value".
void RecordTourReport(std::string_view counts);

/// After a frame is drawn: the files (UTF-8 paths) that the shots now due are to be written to, each given once.
[[nodiscard]] std::vector<std::string> TakeTourShots();

/// More of the game's debug text as it grows (8-bit, lines ending in CR LF): it is appended to "DebugLog.txt" in
/// the tour's output folder, where the schedule's closing line is looked for.
void RecordTourDebugText(std::string_view text);

}  // namespace platform
