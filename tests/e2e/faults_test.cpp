// End-to-end fault runs of kadrix: unusable files, hostile lists and lists past the entry limit.
#include "harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string alpha = row("Alpha BBS", "095-123-4567", "2400", "21:00", "09:00");
const std::string alpha_entry = entry_bytes("Alpha BBS", "1234567", "21, 09", 1);
const std::string not_found = banner + "Can not find BBS phones information\n\n\n";
const std::string none;  // no directory is made when the table is never reached
const std::string same_file = banner + "Input and output are the same file.\n\n";
const std::string too_many = "Too many entries.\n\n";

// Deterministic bytes of every value, from a small linear congruential generator.
std::string garbage(std::size_t n, std::uint32_t seed)
{
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string replaced(std::string bytes, char from, char to)
{
    std::replace(bytes.begin(), bytes.end(), from, to);
    return bytes;
}

class FaultTest : public E2eTest {
protected:
    /// The names in the test's folder, sorted.
    std::vector<std::string> folder_names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    /// Options that run a copy of kadrix, placed where nobody may run it, as nobody.
    RunOptions as_nobody()
    {
        RunOptions options;
        options.as_nobody = true;
        options.program = path("kadrix");
        std::error_code ec;
        fs::copy_file(kadrix_path(), options.program, fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(::chmod(options.program.c_str(), 0755), 0);
        return options;
    }
};

TEST_F(FaultTest, MissingListLeavesAnOldOutputAlone)
{
    write_file("out.fon", "an older directory");
    RunResult r = run({path("missing.lst"), path("out.fon")});
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not open input file.\n\n\n", r.out);
    EXPECT_BYTES_EQ("an older directory", read_file("out.fon"));
}

TEST_F(FaultTest, UnreadableListIsReported)
{
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody: root itself reads a file of mode 000";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    ASSERT_EQ(::chmod(path("in.lst").c_str(), 0), 0);
    fs::create_directory(path("w"));
    ASSERT_EQ(::chown(path("w").c_str(), 65534, 65534), 0);  // nobody may create the output here

    RunResult r = run({path("in.lst"), path("w/out.fon")}, as_nobody());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not open input file.\n\n\n", r.out);
    EXPECT_FALSE(exists("w/out.fon"));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

TEST_F(FaultTest, ReadOnlyOutputIsReportedAndKept)
{
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody: root itself writes a read-only file";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    write_file("out.fon", "an older directory");
    ASSERT_EQ(::chmod(path("out.fon").c_str(), 0444), 0);
    fs::create_directory(path("ro"));  // owned by root: nobody cannot create files in it
    struct Case {
        const char* what;
        std::string out;
    } cases[] = {
        {"a read-only file", path("out.fon")},
        {"a new file in a directory that is not writable", path("ro/out.fon")},
    };
    const RunOptions options = as_nobody();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run({path("in.lst"), c.out}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "Can not open output file.\n\n\n", r.out);
    }
    EXPECT_BYTES_EQ("an older directory", read_file("out.fon"));
    EXPECT_FALSE(exists("ro/out.fon"));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

TEST_F(FaultTest, DirectoryAsTheListFailsAtOnce)
{
    fs::create_directory(path("lists"));
    RunOptions options;
    options.timeout = std::chrono::milliseconds(3000);
    RunResult r = run({path("lists"), path("out.fon")}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == banner + "Can not read input file.\n\n" || r.out == banner + "Can not open input file.\n\n\n")
        << hex_dump(r.out);
    // The table is never reached: no directory is made.
    EXPECT_FALSE(exists("out.fon"));
    EXPECT_TRUE(fs::is_empty(path("lists")));
}

TEST_F(FaultTest, ReadErrorIsNotTakenForTheEnd)
{
    // The memory file of a process opens, but reading its first page fails.
    RunOptions options;
    options.timeout = std::chrono::milliseconds(3000);
    RunResult r = run({"/proc/self/mem", path("out.fon")}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not read input file.\n\n", r.out);
    EXPECT_FALSE(exists("out.fon"));
}

TEST_F(FaultTest, FifoClosedAtOnceHoldsNoTable)
{
    ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
    RunOptions options;
    options.timeout = std::chrono::milliseconds(5000);
    Child child({path("in.fifo"), path("out.fon")}, options);
    int fifo = -1;
    for (int i = 0; i < 500 && fifo < 0 && !child.ended(); ++i) {
        fifo = ::open(path("in.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(fifo, 0) << "kadrix never opened the list";
    ::close(fifo);
    RunResult r = child.wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(not_found, r.out);
    EXPECT_FALSE(exists("out.fon"));
}

TEST_F(FaultTest, FullDiskIsNeverReportedAsSuccess)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
    } cases[] = {
        {"a small list", {alpha}},
        {"a list larger than any buffer", std::vector<std::string>(3000, alpha)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("in.lst", list_with(c.rows));
        RunResult r = run({path("in.lst"), "/dev/full"});
        EXPECT_BYTES_EQ(list_with(c.rows), read_file("in.lst"));
        EXPECT_EQ(r.status, 1);
        const std::string message = "Can not write output file.\n\n";
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_EQ(r.out.find("Can not write"), r.out.rfind("Can not write")) << "reported once";
        EXPECT_EQ(r.out.rfind(banner, 0), 0u);
    }
    // A failure found only when the last bytes go out is reported like any other.
    write_file("in.lst", list_with({alpha}));
    EXPECT_BYTES_EQ(banner + progress({1}) + "Can not write output file.\n\n", run({path("in.lst"), "/dev/full"}).out);
}

// A file-size limit (like a disk that fills up) in the middle of the
// directory. Kadrix ignores SIGXFSZ itself, so the write fails and says so.
// A new file is not made; a file with a second name, which is written in
// place, keeps the whole entries that reached it, and its header counts
// exactly those.
TEST_F(FaultTest, FileSizeLimitMidway)
{
    std::vector<std::string> rows;
    for (int i = 1; i <= 3000; ++i)
        rows.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    const std::string list = list_with(rows);
    write_file("in.lst", list);
    const std::string message = "Can not write output file.\n\n";
    for (unsigned long limit : {100000ul, 10000ul, 64ul + 86ul * 200ul, 100ul, 64ul, 10ul}) {
        SCOPED_TRACE(limit);
        RunOptions options;
        options.file_size_limit = limit;

        fs::remove(path("out.fon"));
        RunResult r = run({path("in.lst"), path("out.fon")}, options);
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst"})) << "nothing is left behind";

        const std::string old = header_bytes(1) + alpha_entry;
        write_file("out.fon", old);
        fs::create_hard_link(path("out.fon"), path("link.fon"));
        r = run({path("in.lst"), path("out.fon")}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        const std::size_t whole = limit < 64 ? 0 : (limit - 64) / 86;
        std::string bytes = read_file("out.fon");
        // Where not even the header fits, no piece of one is left.
        EXPECT_EQ(bytes.size(), limit < 64 ? 0 : 64 + whole * 86);
        DecodedDirectory d = directory();
        EXPECT_EQ(d.entry_total, whole);
        ASSERT_EQ(d.entries.size(), whole);
        for (std::size_t i = 0; i < whole; ++i)
            ASSERT_EQ(d.entries[i].name, "Board " + std::to_string(i + 1)) << "entry " << i;
        if (limit >= 64) {
            EXPECT_BYTES_EQ(header_bytes(static_cast<std::uint16_t>(whole)), bytes.substr(0, 64));
        }
        EXPECT_BYTES_EQ(bytes, read_file("link.fon"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "link.fon", "out.fon"}));
        fs::remove(path("link.fon"));
    }
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

TEST_F(FaultTest, OutputNamingTheListLeavesTheListUntouched)
{
    const std::string list = list_with({alpha, alpha});
    write_file("in.lst", list);
    fs::create_directory(path("sub"));
    fs::create_hard_link(path("in.lst"), path("hard.lst"));
    fs::create_symlink(path("in.lst"), path("sym.lst"));
    fs::create_symlink("../in.lst", path("sub/rel.lst"));
    struct Case {
        const char* what;
        std::string list, out;
    } cases[] = {
        {"the same name", path("in.lst"), path("in.lst")},
        {"another path", path("in.lst"), path("sub/../in.lst")},
        {"a relative path", "in.lst", path("./in.lst")},
        {"a hard link", path("in.lst"), path("hard.lst")},
        {"a symbolic link", path("in.lst"), path("sym.lst")},
        {"a relative symbolic link as the list", path("sub/rel.lst"), path("in.lst")},
    };
    RunOptions options;
    options.cwd = dir_.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run({c.list, c.out}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(same_file, r.out);
        EXPECT_BYTES_EQ(list, read_file("in.lst"));
    }
}

TEST_F(FaultTest, HostileLists)
{
    const std::string big_line(10 * 1024 * 1024, 'A');
    const std::string markers = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "  " + start_line + "\r\n";
        return text;
    }();
    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string out;        // the whole text printed, when not empty
        std::string out_ends;   // else what the text ends with
        std::string directory;  // the whole directory, when not empty
    } cases[] = {
        {"binary garbage with no start marker", replaced(garbage(256 * 1024, 1), '\xC3', ' '), 1, not_found, "", none},
        {"binary garbage after the start marker",
         start_line + "\n" + replaced(garbage(256 * 1024, 2), '\xC0', ' ') + "\n" + alpha, 1, "",
         "Input file is corrupt\n\n", ""},
        {"binary garbage in the table before its end",
         start_line + "\n" + replaced(replaced(garbage(256 * 1024, 3), '\xC0', ' '), '\x1A', ' ') + "\n" + end_line +
             "\n",
         0, "", "\n", ""},
        {"10 MB without a line end", big_line, 1, not_found, "", none},
        {"10 MB without a line end inside the table", start_line + "\n" + big_line, 1,
         banner + "Input file is corrupt\n\n", "", header_bytes(0)},
        {"0x1A in the first line", "BBS list\x1A\r\n" + list_with({alpha}), 1, not_found, "", none},
        {"0x1A as the first byte", "\x1A" + list_with({alpha}), 1, not_found, "", none},
        {"thousands of start markers", markers + alpha + "\r\n" + end_line + "\r\n", 0, banner + progress({1}) + "\n",
         "", header_bytes(1) + alpha_entry},
        {"thousands of start markers and no end", markers + alpha + "\r\n" + markers, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", "", header_bytes(1) + alpha_entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.timeout = std::chrono::milliseconds(10000);
        RunResult r = convert(c.list, options);
        EXPECT_EQ(r.status, c.status);
        if (!c.out.empty()) {
            EXPECT_BYTES_EQ(c.out, r.out);
        } else {
            EXPECT_EQ(r.out.rfind(banner, 0), 0u);
            ASSERT_GE(r.out.size(), c.out_ends.size());
            EXPECT_BYTES_EQ(c.out_ends, std::string_view(r.out).substr(r.out.size() - c.out_ends.size()));
        }
        if (c.status == 1 && c.out == not_found) {
            EXPECT_FALSE(exists("out.fon"));
            continue;
        }
        std::string bytes = read_file("out.fon");
        if (!c.directory.empty()) {
            EXPECT_BYTES_EQ(c.directory, bytes);
            continue;
        }
        // Whatever the garbage made, the file is a directory whose count
        // is what it holds.
        DecodedDirectory d = directory();
        EXPECT_EQ(d.magic, 0x2E2B291Au);
        EXPECT_EQ(d.entry_total, d.entries.size());
        EXPECT_EQ(d.trailing_bytes, 0u);
        EXPECT_BYTES_EQ(header_bytes(d.entry_total), std::string_view(bytes).substr(0, 64));
    }
}

// The count is signed 16-bit: the directory never says more than 32767, and a
// heading group that would not fit is not begun.
TEST_F(FaultTest, EntryLimit)
{
    std::vector<std::string> all_phones;
    for (int i = 1; i <= 32768; ++i)
        all_phones.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    auto phones = [&](int n) { return std::vector<std::string>(all_phones.begin(), all_phones.begin() + n); };
    auto with = [](std::vector<std::string> rows, std::initializer_list<std::string> more) {
        rows.insert(rows.end(), more);
        return rows;
    };
    const std::string heading = row("Section", "X");
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int status;
        std::string out;
        int entries;
        std::string last_name;
    } cases[] = {
        {"exactly the limit", phones(32767), 0, banner + progress_to(32767) + "\n", 32767, "Board 32767"},
        {"one phone too many", phones(32768), 1, banner + progress_to(32767) + too_many, 32767, "Board 32767"},
        {"a heading group that does not fit is not begun", with(phones(32765), {heading, row("After", "095-1")}), 1,
         banner + progress_to(32765) + too_many, 32765, "Board 32765"},
        {"a heading group that fits exactly", with(phones(32761), {heading, row("After", "095-1")}), 1,
         banner + progress_to(32761) + progress({32767}) + too_many, 32767, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        RunResult r = convert(list_with(c.rows));
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        std::string bytes = read_file("out.fon");
        EXPECT_EQ(bytes.size(), 64u + 86u * static_cast<unsigned>(c.entries));
        DecodedDirectory d = directory();
        EXPECT_EQ(d.entry_total, c.entries);
        ASSERT_EQ(d.entries.size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(d.entries.back().name, c.last_name);
    }
}

}  // namespace
}  // namespace kadrix::e2e
