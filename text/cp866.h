// Code page 866, the DOS Cyrillic code page of the lists, against Unicode.
#pragma once

#include <cstdint>

namespace kadrix {

/// The Unicode code point of a byte of code page 866: the byte itself for
/// 0x00-0x7F (ASCII), the code page's table for 0x80-0xFF.
char32_t cp866_to_unicode(std::uint8_t b);

}  // namespace kadrix
