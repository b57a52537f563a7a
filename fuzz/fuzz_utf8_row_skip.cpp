// Fuzz target: the row skipping of UTF-8 lists, every version the processor
// runs, against the exact rules of the table loop on the decoding of an
// arbitrary table in UTF-8.
//
// At the start of the input and after each line feed, all versions must give
// the same length, of whole lines whose decoding the table loop ignores one
// by one; and the table loop over the decoding of the input with the skipped
// lines taken out must give the same directory, console output and ending,
// byte for byte. The input is
// copied into a block of its own size, so that AddressSanitizer stops any
// load past its end. Then the program's whole conversion of the input as a
// table of a UTF-8 list (a line and the start marker before it, in UTF-8) runs with the row skipping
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
    const std::string broke =
        kadrix::testing::utf8_row_skip_disagreement(std::string_view(exact.get(), size), settings);
    if (!broke.empty()) {
        std::fprintf(stderr, "UTF-8 row skipping: %s\n", broke.c_str());
        std::abort();
    }

    // The start marker ├─┤ in UTF-8.
    kadrix::fuzz::check_whole_conversion(data, size, "fuzz-utf8-row-skip",
                                         "Boards\r\n\xE2\x94\x9C\xE2\x94\x80\xE2\x94\xA4\r\n", settings);
    return 0;
}
