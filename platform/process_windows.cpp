// The process as a whole on Windows.
#include "platform/process.h"

#include "platform/executable.h"
#include "platform/user_file.h"
#include "platform/wide_windows.h"

namespace kadrix {

bool prepare_process()
{
    // No file the program opens can become a standard handle here, and a
    // failed write reports itself: there is nothing to guard. This is the
    // first chance to remove what an earlier /C had to leave behind: the
    // executable it set aside while it ran.
    const std::string own = own_path();
    const std::string base = TempSteps::name_in_folder(own);
    if (Result<OpenFile> folder = TempSteps::open_folder(own); folder && !base.empty())
        TempSteps::remove_leftovers(*folder, base);
    return true;
}

void print_error_line(const std::string& line)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    DWORD mode;
    DWORD done;
    if (GetConsoleMode(err, &mode)) {
        std::wstring text = wide_from_cp866(line + '\n');
        (void)WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    } else {
        std::string text = line + '\n';
        (void)WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    }
}

}  // namespace kadrix
