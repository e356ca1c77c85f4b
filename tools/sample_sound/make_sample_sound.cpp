// Writes the sample game's music, background sound and sound effects into the folder named on the command line.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects.h"
#include "music.h"
#include "ogg_writer.h"

using namespace sample_sound;

namespace {

// The tags carry the loop bounds as decimal text, counted in samples per channel. A theme without
// an intro, such as the stream, gets a LOOPSTART of 0.
bool WriteTheme(const std::filesystem::path& path, const Theme& theme) {
  return WriteOggVorbis(
      path, theme.sound,
      {{"LOOPSTART", std::to_string(theme.loop_start)}, {"LOOPLENGTH", std::to_string(theme.loop_length)}});
}

// The parent folder is made first because opening an ofstream doesn't create directories, and BGM
// may not exist yet.
bool WriteBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out{path, std::ios::binary};
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // The initialisers run from top to bottom, so a file that reports false doesn't keep the later
  // ones from being written. The results are looked at only once the whole table is built, and
  // `name` repeats the relative path for the error message.
  const struct {
    const char* name;
    bool ok;
  } written[] = {
      {"BGM/village.ogg", WriteTheme(folder / "BGM/village.ogg", VillageTheme())},
      {"BGM/cave.ogg", WriteTheme(folder / "BGM/cave.ogg", CaveTheme())},
      {"BGM/tune.mid", WriteBytes(folder / "BGM/tune.mid", VillageTune())},
      {"BGS/stream.ogg", WriteTheme(folder / "BGS/stream.ogg", Stream())},
      {"SE/cursor.ogg", WriteOggVorbis(folder / "SE/cursor.ogg", CursorSound(), {})},
      {"SE/confirm.ogg", WriteOggVorbis(folder / "SE/confirm.ogg", ConfirmSound(), {})},
      {"SE/cancel.ogg", WriteOggVorbis(folder / "SE/cancel.ogg", CancelSound(), {})},
      {"SE/door.ogg", WriteOggVorbis(folder / "SE/door.ogg", DoorSound(), {})},
      {"SE/chime.ogg", WriteOggVorbis(folder / "SE/chime.ogg", ChimeSound(), {})},
  };
  int failed = 0;
  for (const auto& file : written) {
    if (file.ok) continue;
    std::fprintf(stderr, "cannot write %s\n", (folder / file.name).c_str());
    ++failed;
  }
  // The exit status is 0 when all files were written, 1 when at least one failed and 2 for a wrong
  // argument count.
  return failed == 0 ? 0 : 1;
}
