// ZIP archives from the network: whatever the bytes, unpacking writes only below the game folder and makes no link.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game/download/zip_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path work = fs::current_path() / "unpack";
  fs::remove_all(work);
  fs::create_directories(work / "game/Data");
  {
    std::ofstream{work / "download.zip", std::ios::binary}.write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  }
  static_cast<void>(ExtractZipFile((work / "download.zip").string(), (work / "game").string(), "Data"));

  for (const auto& entry : fs::directory_iterator{work}) {
    const std::string name = entry.path().filename().string();
    if (name != "game" && name != "download.zip") std::abort();  // Written beside the game folder.
  }
  for (const auto& entry : fs::recursive_directory_iterator{work / "game"}) {
    if (entry.is_symlink()) std::abort();
  }
  return 0;
}
