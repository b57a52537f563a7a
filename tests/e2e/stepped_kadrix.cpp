// kadrix with a step of its own, for the tests that stop a replacement at
// the moment another program could still change the file: once the new
// directory, or /C's new executable, is written and before the old one is
// locked, checked and replaced.
//
// KADRIX_STEP=write:FILE writes FILE's bytes over the file where it is,
// rename:FILE renames FILE over it, hold keeps it open from then on as
// another program would (on Windows it cannot then be replaced), kill ends
// the program with SIGTERM, fail makes the replacement fail. Without a step
// it is kadrix.
#include "program.h"
#include "platform/process.h"
#include "standard_console.h"
#include "user_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

bool kadrix::before_replacing(const std::string& out)
{
    const char* step = std::getenv("KADRIX_STEP");
    const std::string_view what = step ? step : "";
    if (what == "kill")
        return std::raise(SIGTERM) == 0;
    if (what == "fail")
        return false;
    if (what.starts_with("write:")) {
        std::ifstream from(std::string(what.substr(6)), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(from)), std::istreambuf_iterator<char>());
        std::fstream to(out, std::ios::binary | std::ios::in | std::ios::out);
        to.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return true;
    }
    if (what == "hold") {
        static std::fstream held;
        held.open(out, std::ios::binary | std::ios::in | std::ios::out);
        return true;
    }
    if (what.starts_with("rename:")) {
        // Over the file, on Windows too (std::rename there refuses a name in use).
        std::error_code error;
        std::filesystem::rename(std::string(what.substr(7)), out, error);
        return !error;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (!kadrix::prepare_process())
        return 1;
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto console = kadrix::make_stdout_console();
    return kadrix::run(argc > 0 ? argv[0] : "", args, *console);
}
