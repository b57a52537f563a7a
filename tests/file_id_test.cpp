// Tests of the open files: one owner each, and the identity that keeps a run from writing over its own list.
#include "platform/files.h"
#include "user_files.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace kadrix {
namespace {

// Each open file has one owner: a copy would close it twice.
static_assert(!std::is_copy_constructible_v<InputFile> && !std::is_copy_assignable_v<InputFile>);
static_assert(!std::is_copy_constructible_v<OpenFile> && !std::is_copy_assignable_v<OpenFile>);
static_assert(!std::is_copy_constructible_v<TempFile> && !std::is_copy_assignable_v<TempFile>);

TEST(FileId, SameFileWhenInodesAgreeOnOneOrAnUnknownDevice)
{
    constexpr std::uint64_t unknown = FileId::unknown_device;
    struct Case {
        FileId a, b;
        bool same;
    } cases[] = {
        {{5, 100}, {5, 100}, true},
        {{5, 100}, {5, 101}, false},
        {{5, 100}, {6, 100}, false},
        // A device the system did not tell: the inodes decide.
        {{unknown, 100}, {5, 100}, true},
        {{5, 100}, {unknown, 100}, true},
        {{unknown, 100}, {unknown, 100}, true},
        {{unknown, 100}, {5, 101}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.a.device << ":" << c.a.inode << " against " << c.b.device << ":" << c.b.inode);
        EXPECT_EQ(c.a == c.b, c.same);
        EXPECT_EQ(c.b == c.a, c.same);
    }
}

}  // namespace
}  // namespace kadrix
