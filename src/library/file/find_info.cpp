/*
 * Converts find results between the wide code and the API char code in both directions, and turns
 * a file time into a local date. Both conversions call SetDefaultCharCodes before asking for the
 * codes, empty the target name and fill it, then share CopyFields for the rest.
 */
#include "library/file/find_info.h"

#include <cstring>

#include "library/text/char_code.h"
#include "platform/system/file.h"

namespace ReZev {
namespace {

template <class From, class To>
void CopyFields(const From& from, To& to) {
  to.directory = from.directory;
  to.size = from.size;
  to.creation_time = from.creation_time;
  to.last_write_time = from.last_write_time;
}

}  // namespace

void FileTimeToDate(const uint64_t* file_time, DATEINFO* date) {
  const auto local = platform::FileTimeToLocalDate(*file_time);
  *date = {local.year, local.month, local.day, local.hour, local.minute, local.second};
}

void ConvertFindInfoToWide(const FILEFINDINFOCharCode& from, FILEFINDINFO& to) {
  SetDefaultCharCodes();
  to.name[0] = 0;
  (void)ConvertCharCodeString(from.name, static_cast<int>(strnlen(from.name, kFindNameLength)), GetApiCharCode(),
                              to.name, sizeof to.name, GetWideCharCode());  // Cut to the name field, always terminated.
  CopyFields(from, to);
}

void ConvertFindInfoToCharCode(const FILEFINDINFO& from, FILEFINDINFOCharCode& to) {
  SetDefaultCharCodes();
  to.name[0] = 0;
  // A name may fill all 260 units without a terminator, so the scan also stops at the field's end.
  int length = 0;
  while (length < kFindNameLength && from.name[length]) ++length;
  (void)ConvertCharCodeString(from.name, length, GetWideCharCode(), to.name, sizeof to.name,
                              GetApiCharCode());  // Cut to the name field, always terminated.
  CopyFields(from, to);
}

}  // namespace ReZev
