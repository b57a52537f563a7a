// What the Windows files of the user's leave for the program's next start,
// for the Windows platform code only.
#pragma once

namespace kadrix {

/// Removes the copies of the program's executable that an earlier /C set
/// aside because they were running, and the temporary files beside it that
/// ended runs left; quietly leaves those still in use.
void remove_set_aside_executable();

}  // namespace kadrix
