#pragma once

#include <cstdint>

namespace ReZev {

/// The two lookup tables of one code page: its character values to UTF-16 units, and back. An entry of 0 means
/// the other side has no such character. Where several characters decode to one Unicode value, the reverse
/// table keeps the largest code value, so the vendor rows win over the standard rows they repeat.
struct CodePageTable {
  uint16_t forward[65536];
  uint16_t reverse[65536];
};

/// True for 932, 936, 949, 950, 1252 and 32764, the codes converted through tables.
[[nodiscard]] bool IsTableCode(int code);

/// Fills the tables of `code` once per process, asking the system's converter about every candidate character;
/// does nothing for a code without tables. Safe to call from several threads.
void BuildCharCodeTable(int code);

/// The tables of a table code, whether built or not; null for any other code.
[[nodiscard]] const CodePageTable* GetCodePageTable(int code);

/// Maps one character value between two codes through the built tables; 0 when the destination has none.
[[nodiscard]] uint32_t MapCodeValue(uint32_t value, int source_code, int destination_code);

}  // namespace ReZev
