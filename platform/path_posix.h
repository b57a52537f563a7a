// The two halves of a POSIX path name, for the platform code only.
#pragma once

#include <string>

namespace kadrix {

/// The folder that holds path: what comes before its last slash, "/" for a
/// name in the root and "." for a name with no slash.
inline std::string folder_of(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The name of path within its folder: what comes after its last slash.
inline std::string base_of(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kadrix
