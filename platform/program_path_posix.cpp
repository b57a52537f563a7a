// Finding a program on PATH: stat and access over its directories.
#include "platform/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kadrix {

std::string find_on_path(std::string_view name)
{
    const char* path = std::getenv("PATH");
    // Only an unset PATH gets the default; one set but empty is a single empty entry, so just
    // "./name" is tried.
    std::string_view dirs = path ? path : "/bin:/usr/bin";
    for (;;) {
        std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
        candidate += '/';
        candidate += name;
        struct stat st;
        // A directory can pass X_OK too, hence the test for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        // After a trailing colon an empty entry remains: "/bin:" tries /bin, then ".".
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace kadrix
