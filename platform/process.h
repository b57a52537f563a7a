// The process as a whole: its standard descriptors, its signals, and the
// words the system has for an error.
#pragma once

#include <cstring>
#include <string>

namespace kadrix {

/// Readies the process before anything else runs: opens /dev/null on each of
/// descriptors 0, 1 and 2 that is closed, so that no file the program opens
/// later can take their place, and ignores the signals of a failed write
/// (a closed pipe, a file-size limit), so that such a write reports itself
/// instead of ending the program silently. False when a closed descriptor
/// could not be opened: the program must then stop at once.
[[nodiscard]] bool prepare_process();

/// The system's text for an errno value, e.g. "No such file or directory".
inline std::string error_text(int error) { return std::strerror(error); }

/// Writes one line to standard error at once (unbuffered), adding the line
/// end. What cannot be written there is lost: there is nowhere else to say it.
void print_error_line(const std::string& line);

}  // namespace kadrix
