// A step that a test build takes just before a directory is replaced.
#pragma once

#include <string>

namespace kadrix {

/// Called once the new directory of a run is finished and before the old
/// one at out (as the command line named it) is locked, checked and
/// replaced: the moment at which another program may still change it. The
/// program's own step does nothing and returns true; a test build links one
/// of its own (tests/e2e/stepped_kadrix.cpp). False ends the run as a failed
/// write.
bool before_replacing(const std::string& out);

}  // namespace kadrix
