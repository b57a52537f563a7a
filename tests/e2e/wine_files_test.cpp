// End-to-end runs of kadrix.exe under wine on the files beside the
// directory: the user's own files named like kadrix's, the directory changed
// or held by another program just before it is replaced.
#include "harness.h"

#include <cstdlib>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string alpha = testing::alpha_row();
const std::string far = testing::far_row();
const std::string in_list = list_with({alpha, far});

/// A directory lived in: Alpha called calls times.
std::string lived_in(char calls)
{
    std::string entry = testing::alpha_entry();
    entry[64] = calls;
    return header_bytes(1) + entry;
}

/// KADRIX_STEP set for the runs while it lives: the child's environment is
/// the test's.
class StepSet {
public:
    explicit StepSet(const std::string& step) { ::setenv("KADRIX_STEP", step.c_str(), 1); }
    ~StepSet() { ::unsetenv("KADRIX_STEP"); }
    StepSet(const StepSet&) = delete;
    StepSet& operator=(const StepSet&) = delete;
};

class WineFilesTest : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        if (!program_under_wine())
            GTEST_SKIP() << "the Windows build's files; the native tests try the POSIX ones";
    }

    /// Options for a run in the test's folder, of the stepped build when asked.
    RunOptions here(bool stepped = false) const
    {
        RunOptions options;
        options.cwd = dir_.string();
        if (stepped)
            options.program = KADRIX_STEPPED;
        return options;
    }

    void clear_folder() const
    {
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove_all(e.path());
    }
};

// Files of the user's whose whole name is not of kadrix's form are kept by
// every run; what a killed run left in that form goes with the next run that
// makes a file beside the same name.
TEST_F(WineFilesTest, OnlyLeftoversOfKadrixsWholeFormAreRemoved)
{
    const std::vector<std::string> look_alikes = {
        "TELIX.FON.new-backup",       // the user's, in the form of older versions
        ".TELIX.FON.kadrix-12345",    // five letters
        "TELIX.FON.new-960315",       // a dated copy
        ".TELIX.BAK.kadrix-1234567",  // seven
        "TELIX.FON.kadrix-AbC123",    // no leading dot
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string old;  // the directory before, none when empty
        bool linked;      // a second name: written in place
        bool beside;      // the run makes its new directory beside the old one
        bool backup;      // the run keeps TELIX.BAK
    } cases[] = {
        {"a conversion into a new directory", {"in.lst", "TELIX.FON"}, "", false, true, false},
        {"a conversion over a lived-in directory", {"in.lst", "TELIX.FON"}, lived_in(7), false, true, true},
        {"a conversion in place", {"in.lst", "TELIX.FON"}, lived_in(7), true, true, true},
        {"an update", {"--update", "in.lst", "TELIX.FON"}, lived_in(7), false, true, true},
        // Held in memory until it is copied over the old one.
        {"an update in place", {"--update", "in.lst", "TELIX.FON"}, lived_in(7), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_folder();
        write_file("in.lst", in_list);
        if (!c.old.empty())
            write_file("TELIX.FON", c.old);
        if (c.linked)
            fs::create_hard_link(path("TELIX.FON"), path("link.fon"));
        for (const std::string& name : look_alikes)
            write_file(name, "precious");
        write_file(".TELIX.FON.kadrix-AbC123", "left");
        write_file(".TELIX.BAK.kadrix-XyZ789", "left");
        RunResult r = run_program(c.args, here());
        EXPECT_TRUE(r.exited && r.status == 0) << r.err;
        std::vector<std::string> names = look_alikes;
        names.insert(names.end(), {"TELIX.FON", "in.lst"});
        if (c.linked)
            names.push_back("link.fon");
        if (!c.beside)
            names.push_back(".TELIX.FON.kadrix-AbC123");
        names.push_back(c.backup ? "TELIX.BAK" : ".TELIX.BAK.kadrix-XyZ789");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(), names);
        for (const std::string& name : look_alikes)
            EXPECT_EQ(read_file(name), "precious") << name;
        if (c.backup) {
            EXPECT_BYTES_EQ(c.old, read_file("TELIX.BAK"));
        }
    }
}

// Another program writes the directory where it is, or renames a file over
// it, after the update read it and before it is replaced: the update leaves
// it as the other program made it and keeps no backup.
TEST_F(WineFilesTest, UpdateLeavesADirectoryChangedMeanwhileAsItIs)
{
    struct Case {
        const char* what;
        std::string step;
        bool linked;
    } cases[] = {
        {"written in place", "write:new.fon", false},
        {"renamed over", "rename:new.fon", false},
        {"written in place, a directory of two names", "write:new.fon", true},
        {"renamed over, a directory of two names", "rename:new.fon", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_folder();
        write_file("in.lst", in_list);
        write_file("TELIX.FON", lived_in(7));
        write_file("new.fon", lived_in(8));
        if (c.linked)
            fs::create_hard_link(path("TELIX.FON"), path("link.fon"));
        StepSet step(c.step);
        RunResult r =
            run_with_err({"--update", "in.lst", "TELIX.FON"},
                         "kadrix: TELIX.FON: changed while the list was read; it is left as it is now\n", here(true));
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + progress({1, 2}) + "\n", r.out);
        EXPECT_BYTES_EQ(lived_in(8), read_file("TELIX.FON"));
        std::vector<std::string> names = {"TELIX.FON", "in.lst"};
        if (c.step.starts_with("write:"))
            names.push_back("new.fon");
        if (c.linked) {
            names.push_back("link.fon");
            // A rename gives the name a new file; the other name keeps the old.
            EXPECT_BYTES_EQ(lived_in(c.step.starts_with("write:") ? 8 : 7), read_file("link.fon"));
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(), names);
    }
}

// The same update with nothing in its way replaces the directory: the
// stepped build takes its step at the moment the others use.
TEST_F(WineFilesTest, SteppedUpdateWithNoChangeReplacesTheDirectory)
{
    write_file("in.lst", in_list);
    write_file("TELIX.FON", lived_in(7));
    StepSet step("none");
    RunResult r = run_program({"--update", "in.lst", "TELIX.FON"}, here(true));
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_BYTES_EQ(lived_in(7), read_file("TELIX.BAK"));
    EXPECT_EQ(directory("TELIX.FON").entries.size(), 2u);
}

// A directory that another program holds open (without sharing its deletion,
// as DOSBox and most programs open files) cannot be replaced on Windows: the
// run says so and leaves it as it was, with nothing beside it.
TEST_F(WineFilesTest, DirectoryHeldByAnotherProgramIsLeftAsItWas)
{
    write_file("in.lst", list_with({alpha}));
    write_file("out.fon", "an older directory");
    StepSet step("hold");
    RunResult r = run_with_err({"in.lst", "out.fon"}, "kadrix: out.fon: Permission denied\n", here(true));
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + progress({1}) + "Can not write output file.\n\n", r.out);
    EXPECT_EQ(read_file("out.fon"), "an older directory");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "out.fon"}));
}

}  // namespace
}  // namespace kadrix::e2e
