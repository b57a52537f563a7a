// Whole-file reads and writes, the settings block's place in an executable
// file, and a temporary directory for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kadrix::testing {

/// The bytes of a file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);

/// Replaces the file with these bytes; false when it cannot be written.
bool write_whole_file(const std::string& path, std::string_view bytes);

/// The byte offset of the settings block in the executable file at path,
/// or nothing when the file cannot be read or holds no such block.
std::optional<std::uint64_t> settings_offset(const std::string& path);

/// Each test gets a fresh temporary directory, removed after it with all
/// it holds, even files and directories left without permissions.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    /// Writes a fixture file in the directory; a failure of the test when it cannot.
    void write_file(const std::string& name, std::string_view bytes) const;
    std::string read_file(const std::string& name) const;
    /// True when the name is there, even as a dangling link.
    bool exists(const std::string& name) const;

    std::filesystem::path dir_;
};

}  // namespace kadrix::testing
