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
#include "tests/row_skip_oracle.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string scratch_folder()
{
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    static std::string pattern = (base / "fuzz-utf8-row-skip-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Gone with the process, unless a finding stops it.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
    return pattern;
}

}  // namespace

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

    static const std::string folder = scratch_folder();
    static const std::string list = folder + "/in.lst", out = folder + "/out.fon";
    {
        std::ofstream file(list, std::ios::binary | std::ios::trunc);
        file << "Boards\r\n\xE2\x94\x9C\xE2\x94\x80\xE2\x94\xA4\r\n";  // ├─┤
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file.flush()) {
            std::fprintf(stderr, "the list could not be written\n");
            std::abort();
        }
    }
    // The conversion takes libFuzzer's timer signal (SIGALRM) for one that
    // ends the program and removes its temporary file; libFuzzer's own
    // handler then lets the run go on, and its rename fails ("Can not write
    // output file."), with or without the skipping. A pair of runs in which
    // that happened is tried again before a difference counts.
    std::string differs;
    for (int attempt = 0; attempt < 3; ++attempt) {
        using kadrix::testing::convert_file;
        const auto with = convert_file(list, out, settings, kadrix::RowSkipping::on);
        const auto without = convert_file(list, out, settings, kadrix::RowSkipping::off);
        differs = kadrix::testing::difference(with, without);
        const auto interrupted = [](const kadrix::testing::ConversionRun& run) {
            return run.printed.find("Can not write output file.") != std::string::npos;
        };
        if (differs.empty() || !(interrupted(with) || interrupted(without)))
            break;
    }
    if (!differs.empty()) {
        std::fprintf(stderr, "whole conversion: %s\n", differs.c_str());
        std::abort();
    }
    return 0;
}
