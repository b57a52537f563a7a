// End-to-end runs of kadrix on lists saved in other character sets: UTF-8
// (turned into code page 866) and UTF-16 (refused with a hint).
#include "harness.h"

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

// The build passes in the macro; the tests copy the example out of this tree and convert only the
// copy.
const std::string source_dir = KADRIX_SOURCE_DIR;

class EncodingTest : public E2eTest {
protected:
    // The file `from` in code page 866 saved as `to` in the given character
    // set by iconv, as an editor or a web archive would have saved it.
    void convert_with_iconv(const std::string& from, const std::string& to, const std::string& charset) const
    {
        RunOptions options;
        // The shell is needed for the redirections. After the script, "sh" fills $0, so charset,
        // from and to arrive as $1, $2 and $3, and both file names are taken relative to dir_.
        options.program = "/bin/sh";
        options.cwd = dir_.string();
        RunResult r = run({"-c", "iconv -f CP866 -t \"$1\" < \"$2\" > \"$3\"", "sh", charset, from, to}, options);
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(EncodingTest, TheExampleInUtf8GivesTheSameDirectory)
{
    fs::copy_file(source_dir + "/examples/boards.lst", path("boards.lst"));
    convert_with_iconv("boards.lst", "boards-utf8.lst", "UTF-8");
    const std::string utf8 = read_file("boards-utf8.lst");
    // If the example held only ASCII, the conversion would change nothing and the runs below would
    // prove nothing about UTF-8.
    ASSERT_NE(utf8, read_file("boards.lst"));
    write_file("boards-bom.lst", "\xEF\xBB\xBF" + utf8);

    // The run on the code page 866 file sets the expected text and bytes for every case below.
    RunResult original = run({path("boards.lst"), path("original.fon")});
    ASSERT_EQ(original.status, 0);
    const std::string expected = read_file("original.fon");
    // With a 64-byte header and 86 bytes an entry, more than 640 bytes means at least 7 entries
    // (64 + 7 * 86 = 666), so an empty directory cannot serve as the reference.
    ASSERT_GT(expected.size(), 64u * 10);
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"UTF-8", {"-c", "\"$0\" boards-utf8.lst out.fon"}},
        {"UTF-8 with a byte-order mark", {"-c", "\"$0\" boards-bom.lst out.fon"}},
        {"UTF-8 through a pipe", {"-c", "cat boards-utf8.lst | \"$0\" - out.fon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the output of the case before could pass for this one's.
        fs::remove(path("out.fon"));
        RunOptions options;
        options.program = "/bin/sh";
        options.cwd = dir_.string();
        std::vector<std::string> args = c.args;
        // The first argument after the script becomes its $0, which is how "$0" in each command
        // runs kadrix.
        args.push_back(kadrix_path());
        RunResult r = run(args, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(original.out, r.out);
        EXPECT_BYTES_EQ(expected, read_file("out.fon"));
    }
}

// Every byte of the code page's upper half in the names of a list, against
// the code page table of iconv.
TEST_F(EncodingTest, EveryCharacterOfTheCodePageComesThrough)
{
    std::vector<std::string> rows;
    std::string name;
    // The counter is an int because an 8-bit one could never pass 0xFF and the loop would not end.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0xB3)
            continue;  // the column separator
        name += static_cast<char>(b);
        // The 127 bytes left make seven names of 16 and a last one of 15 (0xF1 to 0xFF), which
        // only the test for 0xFF pushes out.
        if (name.size() == 16 || b == 0xFF) {
            rows.push_back(row(name, "095-123-4567"));
            name.clear();
        }
    }
    write_file("all.lst", list_with(rows));
    convert_with_iconv("all.lst", "all-utf8.lst", "UTF-8");

    RunResult original = run({path("all.lst"), path("original.fon")});
    ASSERT_EQ(original.status, 0);
    // Each of the 8 rows must give one entry; otherwise two equally incomplete directories could
    // still match below.
    ASSERT_EQ(directory("original.fon").entries.size(), rows.size());
    RunResult r = run({path("all-utf8.lst"), path("out.fon")});
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(original.out, r.out);
    EXPECT_BYTES_EQ(read_file("original.fon"), read_file("out.fon"));
}

TEST_F(EncodingTest, AUtf16ListIsNotFoundAndToldToBeSavedAgain)
{
    fs::copy_file(source_dir + "/examples/boards.lst", path("boards.lst"));
    // With the byte order spelled out in the charset name, iconv writes no byte-order mark. The
    // marks are therefore added by hand below, and le.lst stays as the case without one.
    convert_with_iconv("boards.lst", "le.lst", "UTF-16LE");
    convert_with_iconv("boards.lst", "be.lst", "UTF-16BE");
    write_file("le-bom.lst", "\xFF\xFE" + read_file("le.lst"));
    write_file("be-bom.lst", "\xFE\xFF" + read_file("be.lst"));
    const std::string not_found = banner + "Can not find BBS phones information\n\n\n";
    struct Case {
        const char* what;
        std::string command;
        std::string err;
    } cases[] = {
        {"little-endian", "\"$0\" le-bom.lst out.fon",
         "kadrix: le-bom.lst: the list is in UTF-16; save it as UTF-8 or code page 866\n"},
        {"big-endian", "\"$0\" be-bom.lst out.fon",
         "kadrix: be-bom.lst: the list is in UTF-16; save it as UTF-8 or code page 866\n"},
        {"through a pipe", "cat le-bom.lst | \"$0\" - out.fon",
         "kadrix: standard input: the list is in UTF-16; save it as UTF-8 or code page 866\n"},
        {"without a byte-order mark only the table is missed", "\"$0\" le.lst out.fon",
         "kadrix: le.lst: no table (no line starting with byte 0xC3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.program = "/bin/sh";
        options.cwd = dir_.string();
        // In the piped case the shell returns the status of the last command, so the status
        // checked is that of kadrix and not of cat.
        RunResult r = run_program({"-c", c.command, kadrix_path()}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(not_found, r.out);
        EXPECT_BYTES_EQ(c.err, r.err);
        // No case removes out.fon, so a file made by one case would fail the later ones too.
        EXPECT_FALSE(exists("out.fon")) << "the table is never reached: no directory is made";
    }
}

}  // namespace
}  // namespace kadrix::e2e
