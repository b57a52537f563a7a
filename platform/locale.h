// The character set of the user's locale, for text shown to the user.
#pragma once

namespace kadrix {

/// Takes the character type of the locale from the environment (LC_ALL,
/// LC_CTYPE, LANG) and tells whether its character set is UTF-8. A locale
/// that is not installed leaves the plain C locale in force: not UTF-8.
bool output_is_utf8();

}  // namespace kadrix
