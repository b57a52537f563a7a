// How a run keeps a user's file: the name of the backup beside it, and the
// finished bytes copied over a file that cannot be replaced.
#pragma once

#include "platform/result.h"
#include "platform/user_file.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kadrix {

/// The backup of the file at final_path (the name links lead to): the same
/// folder and name, the extension (what follows the last dot, when that dot
/// is neither the name's first byte nor its last) replaced by "BAK" when it
/// holds no lower-case letter and by "bak" otherwise; a name without an
/// extension, or whose extension is "bak" in any case, gets ".bak" added.
/// "TELIX.FON" gives "TELIX.BAK", "boards.fon" "boards.bak".
std::string backup_name(const std::string& final_path);

/// Reads length bytes of the finished file from offset at into the buffer.
using FinishedBytes = std::function<Result<void>(std::uint64_t at, std::span<std::uint8_t> buf)>;

/// Writes the finished file of length bytes over the file open at file,
/// with the signals that end the program held: its bytes from offset 8 on
/// first, with bytes 0-7 zeroed, then those eight bytes, then the cut to
/// length and the flush, so that a copy that breaks off holds no directory's
/// start. What the file held is read first and put back when a step fails.
/// A SIGKILL or a power cut during the copy can leave a mix of old and new.
Result<void> copy_in_place(OpenFile& file, std::uint64_t length, const FinishedBytes& finished);

}  // namespace kadrix
