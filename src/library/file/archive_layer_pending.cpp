// Interim bodies until the archive-aware file layer lands: the folder calls go to the platform directly.
#include <string>

#include "library/file/archive_layer.h"
#include "library/text/char_code.h"
#include "platform/system/text_file.h"

namespace ReZev {

// Holds no state, so this and the two calls below succeed in any order.
int InitArchiveLayer() { return 0; }
int TermArchiveLayer() { return 0; }
int SetStreamFunctionTableCharCode(const void*) { return 0; }

// `size` is in bytes, not UTF-16 units. A null buffer, an empty folder name from the platform and
// a conversion that yields nothing all give -1.
int FileStreamGetCurrentDir(char16_t* buffer, size_t size) {
  const std::string folder = platform::CurrentFolder();
  if (!buffer || folder.empty()) return -1;
  return ConvertCharCodeString(folder.c_str(), -1, kCharCodeUtf8, buffer, static_cast<int>(size), kCharCodeUtf16Le) > 0
             ? 0
             : -1;
}

// Null is refused before the conversion; otherwise the result is that of ChangeFolder on the UTF-8
// path.
int FileStreamChDir(const char16_t* path) {
  if (!path) return -1;
  std::string narrow(static_cast<size_t>(ConvertCharCodeString(path, -1, kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8)),
                     '\0');
  ConvertCharCodeString(path, -1, kCharCodeUtf16Le, narrow.data(), static_cast<int>(narrow.size()), kCharCodeUtf8);
  return platform::ChangeFolder(narrow.c_str()) ? 0 : -1;
}

}  // namespace ReZev
