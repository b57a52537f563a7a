// Tests of the user's files through the system's own calls, on every system:
// what a name leads to, the temporary file beside a target, and which
// leftovers of earlier runs it removes.
#include "user_files.h"

#include "scratch.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrix {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;

class TempFileTest : public testing::ScratchTest {
protected:
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir_))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(TempFileTest, LookTellsWhatStandsAtAName)
{
    write_file("one.fon", "x");
    write_file("two.fon", "x");
    fs::create_hard_link(path("two.fon"), path("other.fon"));
    fs::create_directory(path("folder"));
    struct Case {
        const char* what;
        std::string name;
        FileKind kind;
        bool replaceable;
        int create_error;
    } cases[] = {
        {"a file of one name", path("one.fon"), FileKind::regular, true, 0},
        {"a file of two names", path("two.fon"), FileKind::regular, false, 0},
        {"a folder", path("folder"), FileKind::folder, false, 0},
        {"a name to make", path("new.fon"), FileKind::missing, true, 0},
        {"a name in a missing folder", path("nodir/new.fon"), FileKind::missing, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<FileLook> look = look_at(c.name);
        ASSERT_TRUE(look) << look.error();
        EXPECT_EQ(look->kind, c.kind);
        EXPECT_EQ(look->replaceable, c.replaceable);
        EXPECT_EQ(look->create_error, c.create_error);
        EXPECT_EQ(look->id.has_value(), c.kind != FileKind::missing);
    }
    EXPECT_EQ(look_at(path("two.fon"))->id, look_at(path("other.fon"))->id);
    EXPECT_NE(look_at(path("one.fon"))->id, look_at(path("two.fon"))->id);
}

// Kept, the new file takes the target's name whole; discarded or dropped,
// it leaves nothing behind.
TEST_F(TempFileTest, KeptReplacesTheTargetAndDiscardedLeavesNothing)
{
    write_file("out.fon", "an older directory");
    {
        Result<TempFile> temp = TempFile::create(path("out.fon"), false);
        ASSERT_TRUE(temp) << temp.error();
        ASSERT_TRUE(temp->write(bytes_of("new bytes")));
        EXPECT_EQ(names().size(), 2u) << "the new file lies beside the old one";
        EXPECT_EQ(read_file("out.fon"), "an older directory");
        ASSERT_TRUE(temp->write_at(0, bytes_of("NEW")));
        ASSERT_TRUE(temp->keep(nullptr));
    }
    EXPECT_EQ(read_file("out.fon"), "NEW bytes");
    EXPECT_EQ(names(), (std::vector<std::string>{"out.fon"}));
    for (bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarded" : "dropped");
        Result<TempFile> temp = TempFile::create(path("out.fon"), true);
        ASSERT_TRUE(temp) << temp.error();
        ASSERT_TRUE(temp->write(bytes_of("never kept")));
        if (discard)
            temp->discard();
        else
            temp = Failure{EIO};
        EXPECT_EQ(names(), (std::vector<std::string>{"out.fon"}));
        EXPECT_EQ(read_file("out.fon"), "NEW bytes");
    }
}

// A file this run locked (as a run does before it checks and replaces it)
// is replaced all the same: the lock orders runs, it keeps none from
// finishing.
TEST_F(TempFileTest, LockedTargetIsReplaced)
{
    write_file("out.fon", "an older directory");
    Result<OpenFile> old = OpenFile::for_writing(path("out.fon"));
    ASSERT_TRUE(old) << old.error();
    ASSERT_TRUE(old->lock());
    Result<std::vector<std::uint8_t>> bytes = read_all(*old, 100);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, bytes_of("an older directory"));
    Result<TempFile> temp = TempFile::create(path("out.fon"), false);
    ASSERT_TRUE(temp) << temp.error();
    ASSERT_TRUE(temp->write(bytes_of("new")));
    Result<void> kept = temp->keep(nullptr);
    EXPECT_TRUE(kept) << kept.error();
    EXPECT_EQ(read_file("out.fon"), "new");
}

// A new temporary file removes what earlier runs left in the whole form of
// the target's temporary files, and nothing else: not the file of a live
// one, not the user's files that merely look like one.
TEST_F(TempFileTest, OnlyLeftoversOfTheWholeFormAreRemoved)
{
    const std::vector<std::string> kept = {
        ".out.fon.kadrix-12345",    ".out.fon.kadrix-1234567", ".out.fon.kadrix-ab_123", "out.fon.kadrix-AbC123",
        ".other.fon.kadrix-AbC123", "out.fon.new-960315",      "out.fon.new-AbC123",     "out.fon.new-backup",
    };
    for (const std::string& name : kept)
        write_file(name, "precious");
    write_file(".out.fon.kadrix-AbC123", "left");
    fs::create_directory(path(".out.fon.kadrix-Folder"));
    Result<TempFile> live = TempFile::create(path("out.fon"), false);
    ASSERT_TRUE(live) << live.error();
    const std::vector<std::string> with_live = names();
    Result<TempFile> next = TempFile::create(path("out.fon"), false);
    ASSERT_TRUE(next) << next.error();
    next->discard();
    std::vector<std::string> expected = kept;
    expected.push_back(".out.fon.kadrix-Folder");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), expected.size() + 1) << "the live file stays, the leftover goes";
    EXPECT_TRUE(std::includes(left.begin(), left.end(), expected.begin(), expected.end()));
    EXPECT_TRUE(std::includes(with_live.begin(), with_live.end(), left.begin(), left.end()));
    for (const std::string& name : kept)
        EXPECT_EQ(read_file(name), "precious") << name;
}

}  // namespace
}  // namespace kadrix
