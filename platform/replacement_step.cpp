// The program's step before a directory is replaced: none.
#include "platform/replacement_step.h"

namespace kadrix {

bool before_replacing(const std::string&) { return true; }

}  // namespace kadrix
