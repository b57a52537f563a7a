// The configuration dialogue (being built).
#include "settings/dialogue.h"

namespace kadrix {

int configure(Console& console, const std::string& exe_path, SettingsBlock&)
{
    console.print("Can not open : " + exe_path + "\n");
    return 1;
}

}  // namespace kadrix
