// An owned POSIX file descriptor, for the platform code only.
#pragma once

#include "platform/unique_resource.h"

#include <unistd.h>

namespace kadrix {

struct FdTraits {
    using Value = int;
    static int none() { return -1; }
    static bool holds(int fd) { return fd >= 0; }
    static bool close(int fd) { return ::close(fd) == 0; }
};

/// One open descriptor, closed when it goes away.
using UniqueFd = UniqueResource<FdTraits>;

}  // namespace kadrix
