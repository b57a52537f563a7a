// The character set of the user's locale, for text shown to the user.
#pragma once

#include <string_view>

namespace kadrix {

/// Takes the character type of the locale from the environment (LC_ALL,
/// LC_CTYPE, LANG) and tells whether its character set is UTF-8. A locale
/// that is not installed leaves the plain C locale in force: not UTF-8.
/// On Windows: true when standard output is a console, which then gets the
/// text through its own wide-character call.
bool output_is_utf8();

/// True when a text for standard error (print_error_line) is to be in
/// UTF-8: as output_is_utf8 on POSIX systems; never on Windows, where
/// print_error_line itself turns code page 866 into the console's
/// characters.
bool error_output_is_utf8();

/// Writes text to standard output: as it is, or, on a Windows console, from
/// UTF-8 (as output_is_utf8 chose it) through the console's wide-character
/// call. False when not all of it went out.
bool write_standard_output(std::string_view text);

}  // namespace kadrix
