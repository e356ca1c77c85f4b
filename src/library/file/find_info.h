#pragma once

#include <cstdint>

#include "library/base/clock.h"

namespace ReZev {

// Find results carry `DATEINFO` local times; all zero stands for a missing date ("." and ".." in archives).

constexpr int kFindNameLength = 260;

/// One find result, name in the wide code.
struct FILEFINDINFO {
  char16_t name[kFindNameLength];
  int directory;
  int64_t size;
  DATEINFO creation_time;
  DATEINFO last_write_time;
};

/// The same with the name in the API char code.
struct FILEFINDINFOCharCode {
  char name[kFindNameLength];
  int directory;
  int64_t size;
  DATEINFO creation_time;
  DATEINFO last_write_time;
};

/// Fills `date` with the local calendar time of a file time (100 ns units since 1601-01-01 UTC).
void FileTimeToDate(const uint64_t* file_time, DATEINFO* date);

void ConvertFindInfoToWide(const FILEFINDINFOCharCode& from, FILEFINDINFO& to);
void ConvertFindInfoToCharCode(const FILEFINDINFO& from, FILEFINDINFOCharCode& to);

}  // namespace ReZev
