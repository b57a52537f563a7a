// Temporary files that replace a file, and the ones earlier runs left behind, on POSIX systems.
#pragma once

#include "platform/temp_names.h"

#include <string>

namespace kadrix {

/// The maker of a temporary file (named as temp_names.h says) holds an
/// exclusive flock on it for as long as it is in use.

/// Removes the temporary files of the file called name in the folder open
/// at dir_fd that nobody holds locked: those of a program killed without a
/// chance to clean up. Only regular files of this user are taken, and only
/// while the name still leads to the file locked.
void remove_abandoned_temp_files(int dir_fd, const std::string& name);

/// Takes the lock on a temporary file just made at name in the folder open
/// at dir_fd: true once held and the name still leads to the file of fd;
/// false when another run's cleanup took the file before the lock did.
bool lock_new_temp_file(int dir_fd, const std::string& name, int fd);

}  // namespace kadrix
