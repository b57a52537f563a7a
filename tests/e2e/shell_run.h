// Running installed and built programs through the shell, for the user-facing tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kadrix::user_tests {

namespace fs = std::filesystem;

/// A text quoted for the shell.
inline std::string shell_quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

struct ShellResult {
    int status = -1;  // exit status, or -1 when the command did not exit by itself
    std::string out;
    std::string err;
};

/// A temporary directory for one test, removed after it.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kadrix-user-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    /// Runs command with /bin/sh in the scratch directory, its standard
    /// output and error caught in files; standard input is /dev/null unless
    /// the command says otherwise.
    ShellResult shell(const std::string& command) const
    {
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        std::string line = "cd " + shell_quoted(dir_.string()) + " && { " + command + "; } </dev/null >" +
                           shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
        int raw = std::system(line.c_str());
        ShellResult r;
        r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = file_bytes(out);
        r.err = file_bytes(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    fs::path dir_;
};

}  // namespace kadrix::user_tests
