// How kadrix names the temporary files it makes beside a user's file, the
// same on every system: the system's files make them, and find the ones
// earlier runs left behind, by this rule alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kadrix {

/// A temporary file for the file called NAME is called "." + NAME +
/// temp_infix + temp_random_chars letters or digits, NAME cut so that the
/// whole fits a name of longest_name bytes.
constexpr std::string_view temp_infix = ".kadrix-";
constexpr std::size_t temp_random_chars = 6;
constexpr std::size_t longest_name = 255;

/// What every temporary file of the file called name starts with.
inline std::string temp_prefix(std::string_view name)
{
    const std::size_t room = longest_name - 1 - temp_infix.size() - temp_random_chars;
    std::string prefix(1, '.');
    prefix.append(name.substr(0, room));
    prefix.append(temp_infix);
    return prefix;
}

/// A temporary file's name for the file called name, its letters and digits
/// drawn from bits.
inline std::string temp_name(std::string_view name, std::uint64_t bits)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string chosen = temp_prefix(name);
    for (std::size_t i = 0; i < temp_random_chars; ++i, bits /= 62)
        chosen += letters[bits % 62];
    return chosen;
}

/// True when entry, a name in a folder, has the whole form of a temporary
/// file of the file called name.
inline bool is_temp_name(std::string_view entry, std::string_view name)
{
    const std::string prefix = temp_prefix(name);
    if (entry.size() != prefix.size() + temp_random_chars || !entry.starts_with(prefix))
        return false;
    for (char c : entry.substr(prefix.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace kadrix
