// What the Windows replacement of a file leaves for the next run to finish,
// for the Windows platform code only.
#pragma once

namespace kadrix {

/// Removes the copy of the program's executable that an earlier /C set
/// aside because it was running; quietly leaves it while it still runs.
void remove_set_aside_executable();

}  // namespace kadrix
