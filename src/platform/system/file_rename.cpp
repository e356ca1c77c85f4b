/*
 * Passes both paths to the shared rename with replacing switched off.
 */
#include "platform/system/file_rename.h"

#include "platform/system/file.h"

namespace platform {

bool RenameWithoutReplacing(const char* from, const char* to) { return RenameEntry(from, to, /*replace=*/false); }

}  // namespace platform
