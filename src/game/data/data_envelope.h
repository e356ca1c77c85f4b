#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/record_io.h"

/// Every basic-data file starts with this header, which is never scrambled:
/// five signature letters, the text-code marker (1: texts are UTF-8), three key bytes and the check byte.
inline constexpr size_t kEnvelopeSignatureSize = 5;
inline constexpr size_t kEnvelopeHeaderSize = kEnvelopeSignatureSize + 1 + 3 + 1;
inline constexpr uint8_t kEnvelopeUtf8Marker = 1;

/// The signature of each kind of basic-data file.
namespace envelope_signature {
inline constexpr std::string_view kBasicData = "ZGAME";
inline constexpr std::string_view kDatabaseTypes = "ZDBTY";
inline constexpr std::string_view kDatabaseRows = "ZDBRW";
inline constexpr std::string_view kCommonEvents = "ZCEVT";
inline constexpr std::string_view kTilesets = "ZTILE";
inline constexpr std::string_view kMap = "ZMAP_";
inline constexpr std::string_view kArchiveDescriptor = "ZARCH";
}  // namespace envelope_signature

/// The whole file through the library's file layer (so from an archive as well); false when it cannot be opened.
[[nodiscard]] bool ReadWholeDataFile(const std::string& path, std::vector<std::byte>& bytes);

/// Unscrambles `bytes` (the whole file as read), hands the body to `parse`, and verifies the byte sum over what the
/// parser consumed. False when the header is short, the signature or text marker is wrong, or the parser fails.
/// A failed byte sum renames the file and ends the program (see `ScrambleAndCheckData`); all-zero keys skip it.
[[nodiscard]] bool OpenDataEnvelope(std::span<std::byte> bytes, std::string_view signature, std::string_view file_name,
                                    const std::function<bool(RecordReader&)>& parse);

/// Wraps `body` in the header; nonzero keys scramble the body and store its byte sum.
[[nodiscard]] std::vector<std::byte> SealDataEnvelope(std::string_view signature, std::span<const std::byte> body,
                                                      std::span<const uint8_t, 3> keys);
