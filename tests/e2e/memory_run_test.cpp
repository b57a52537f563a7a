// run_in_memory, the conversion the web page runs, against the binary run on
// files of the same names: the same status, standard output, standard error
// and directory, for conversions and updates.
#include "harness.h"

#include "conversion_core.h"

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class MemoryRunTest : public E2eTest {
protected:
    /// Runs kadrix in the test's folder on the list named list (and the old
    /// directory, for an update, as out), and the same in memory; expects
    /// both to say and write the same. Returns the status.
    int expect_same_run(const std::string& list_bytes, const std::optional<std::string>& old,
                        const std::string& list = "in.lst", const std::string& out = "TELIX.FON")
    {
        fs::remove(path(out));
        write_file(list, list_bytes);
        if (old)
            write_file(out, *old);
        std::vector<std::string> args = {list, out};
        if (old)
            args.insert(args.begin(), {"--update", "--no-backup"});
        RunOptions options;
        options.cwd = dir_.string();
        Child child(args, options);
        const RunResult binary = child.wait();
        EXPECT_TRUE(binary.exited);

        const std::vector<std::uint8_t> old_bytes = old ? bytes_of(*old) : std::vector<std::uint8_t>{};
        const MemoryRun memory = run_in_memory(bytes_of(list_bytes), old ? &old_bytes : nullptr,
                                               settings_from_bytes(shipped_settings_bytes()), list, out);
        EXPECT_EQ(memory.status, binary.status);
        EXPECT_BYTES_EQ(binary.out, memory.out);
        EXPECT_BYTES_EQ(binary.err, memory.err);
        const bool written = fs::exists(path(out));
        if (memory.directory) {
            EXPECT_TRUE(written);
            EXPECT_BYTES_EQ(read_file(out), std::string(memory.directory->begin(), memory.directory->end()));
        } else if (old) {
            EXPECT_BYTES_EQ(*old, read_file(out));  // refused: left as it was
        } else {
            EXPECT_FALSE(written);
        }
        return memory.status;
    }
};

TEST_F(MemoryRunTest, ConversionsSayAndWriteWhatTheBinaryDoes)
{
    for (const testing::ListCase& c : testing::list_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expect_same_run(c.list, std::nullopt), c.status);
    }
}

// A Cyrillic name goes into the messages as the command line gave it.
TEST_F(MemoryRunTest, NamesAreShownAsGiven)
{
    EXPECT_EQ(expect_same_run("no table here\r\n", std::nullopt, "список.lst", "каталог.fon"), 1);
}

TEST_F(MemoryRunTest, UpdatesSayAndWriteWhatTheBinaryDoes)
{
    const std::string list = list_with({row("Alpha BBS", "095-123-4567"), row("Beta", "095-777-2222")});
    const std::string newer = list_with({row("Alpha BBS", "095-123-7654"), row("Gamma", "095-555-0000")});
    write_file("first.lst", list);
    RunOptions options;
    options.cwd = dir_.string();
    run({"first.lst", "first.fon"}, options);
    std::string used = read_file("first.fon");
    // Alpha called 7 times through its script, at 19200 baud.
    used.replace(64 + 42, 1, "\x05");
    used.replace(64 + 46, 9, "ALPHA.SLT");
    used.replace(64 + 58, 6, "261201");
    used.replace(64 + 64, 2, std::string("\x07\x00", 2));
    std::string encrypted = used;
    encrypted[8] = 1;
    const struct {
        const char* what;
        std::string list;
        std::string old;
        int status;
    } cases[] = {
        {"a newer list", newer, used, 0},
        {"the same list", list, used, 0},
        {"an encrypted directory", newer, encrypted, 1},
        {"a directory cut inside an entry", newer, used.substr(0, used.size() - 10), 1},
        {"no directory", newer, "not a directory\r\n", 1},
        {"a list without a table", "no table\r\n", used, 1},
        {"a list cut short", list.substr(0, list.find(end_line)), used, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expect_same_run(c.list, c.old), c.status);
    }
}

}  // namespace
}  // namespace kadrix::e2e
