// How a temporary file that replaces a file is named, the same on every
// system: the system's files make it, and find the ones left behind, by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kadrix {

/// A temporary file of the file called NAME is called NAME + temp_infix +
/// temp_random_chars letters or digits.
constexpr std::string_view temp_infix = ".new-";
constexpr std::size_t temp_random_chars = 6;

/// The temp_random_chars letters and digits of a temporary file's name,
/// drawn from bits.
inline std::string temp_letters(std::uint64_t bits)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string chosen;
    for (std::size_t i = 0; i < temp_random_chars; ++i, bits /= 62)
        chosen += letters[bits % 62];
    return chosen;
}

}  // namespace kadrix
