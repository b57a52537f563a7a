// Fuzz target: the row skipping, every version the processor runs, against
// the exact rules of the table loop on an arbitrary table.
//
// At the start of the input and after each line feed, all versions must give
// the same length, of whole lines that the table loop ignores one by one; and
// the table loop over the input with the skipped lines taken out must give
// the same directory, console output and ending, byte for byte. The input is
// copied into a block of its own size, so that AddressSanitizer stops any
// load past its end. Then the program's whole conversion of the input as a
// table (a line and the start marker before it) runs with the row skipping
// and without it, and the two runs must agree byte for byte: status, output,
// directory file. Its files are in a folder of their own, in /dev/shm when
// there is one (nothing waits for a disk).
#include "fuzz/whole_conversion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kadrix::SettingsBlock settings = kadrix::settings_from_bytes(kadrix::shipped_settings_bytes());
    const std::unique_ptr<char[]> exact(new char[size]);
    std::copy(data, data + size, exact.get());
    const std::string broke = kadrix::testing::row_skip_disagreement(std::string_view(exact.get(), size), settings);
    if (!broke.empty()) {
        std::fprintf(stderr, "row skipping: %s\n", broke.c_str());
        std::abort();
    }

    kadrix::fuzz::check_whole_conversion(data, size, "fuzz-row-skip", "Boards\r\n\xC3\xC4\xB4\r\n", settings);
    return 0;
}
