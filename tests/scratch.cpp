// Whole-file reads and writes, and a temporary directory for each test.
#include "scratch.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kadrix::testing {

namespace fs = std::filesystem;

std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool write_whole_file(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

void ScratchTest::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "kadrix-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
}

void ScratchTest::TearDown()
{
    if (dir_.empty())
        return;
    std::error_code ec;
    // Tests may leave files without permissions behind; give them back first.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
}

void ScratchTest::write_file(const std::string& name, std::string_view bytes) const
{
    EXPECT_TRUE(write_whole_file(path(name), bytes)) << "cannot write fixture " << path(name);
}

std::string ScratchTest::read_file(const std::string& name) const { return read_whole_file(path(name)); }

bool ScratchTest::exists(const std::string& name) const
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path(name), ec));
}

}  // namespace kadrix::testing
