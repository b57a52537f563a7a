// The program's step before a user's file is replaced: none. A test build
// links its own in place of this file.
#include "user_files.h"

namespace kadrix {

bool before_replacing(const std::string&) { return true; }

}  // namespace kadrix
