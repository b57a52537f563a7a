// Whole-file reads and writes, the settings block's place in an executable
// file, and a temporary directory for each test.
#include "scratch.h"

#include "platform/executable.h"
#include "settings/settings_block.h"

#include <fstream>
#include <random>

namespace kadrix::testing {

namespace fs = std::filesystem;

std::optional<std::uint64_t> settings_offset(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> image = read_executable(path);
    return image ? settings_offset_in(*image) : std::nullopt;
}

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
    // A new directory of a random name, made by this test alone (create_directory
    // reports a name that is taken), with the standard library only, for every system.
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    ASSERT_FALSE(ec) << ec.message();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "kadrix-test-";
        for (int i = 0; i < 10; ++i)
            name += letters[generator() % (sizeof letters - 1)];
        if (fs::create_directory(temp / name, ec)) {
            // Only its owner may enter it, as mkdtemp makes it.
            fs::permissions(temp / name, fs::perms::owner_all, fs::perm_options::replace, ec);
            dir_ = temp / name;
            return;
        }
        ASSERT_FALSE(ec) << (temp / name).string() << ": " << ec.message();
    }
    FAIL() << "no new directory could be made in " << temp.string();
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
