// The fuzz targets' whole conversion of an input as a list's table, with the
// row skipping and without it: the two runs must agree byte for byte
// (status, output, directory file). The files are in a folder of the
// process's own, in /dev/shm when there is one (nothing waits for a disk).
#pragma once

#include "tests/row_skip_oracle.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kadrix::fuzz {

/// A new folder named from prefix, removed when the process ends (unless a
/// finding stops it).
inline std::string scratch_folder(std::string_view prefix)
{
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
    static std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
    return pattern;
}

/// Converts the lines before_table (a line and the start marker) followed by
/// the input, with the row skipping and without it, and aborts when the two
/// runs differ.
inline void check_whole_conversion(const std::uint8_t* data, std::size_t size, std::string_view folder_prefix,
                                   std::string_view before_table, const SettingsBlock& settings)
{
    static const std::string folder = scratch_folder(folder_prefix);
    static const std::string list = folder + "/in.lst", out = folder + "/out.fon";
    {
        std::ofstream file(list, std::ios::binary | std::ios::trunc);
        file << before_table;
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
        using testing::convert_file;
        const auto with = convert_file(list, out, settings, row_skippers().back().version);
        const auto without = convert_file(list, out, settings, RowSkipVersion::none);
        differs = testing::difference(with, without);
        const auto interrupted = [](const testing::ConversionRun& run) {
            return run.printed.find("Can not write output file.") != std::string::npos;
        };
        if (differs.empty() || !(interrupted(with) || interrupted(without)))
            break;
    }
    if (!differs.empty()) {
        std::fprintf(stderr, "whole conversion: %s\n", differs.c_str());
        std::abort();
    }
}

}  // namespace kadrix::fuzz
