// A step that a test build takes just before a user's file is replaced.
#pragma once

#include <string>

namespace kadrix {

/// Called once the new file is written and before the old one at path (the
/// directory as the command line named it, or /C's executable) is locked,
/// checked and replaced: the moment at which another program may still
/// change it. The program's own step does nothing and returns true; a test
/// build links one of its own (tests/e2e/stepped_kadrix.cpp). False ends
/// the run as a failed write or rename.
bool before_replacing(const std::string& path);

}  // namespace kadrix
