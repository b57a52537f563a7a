// Standard streams in binary mode, for a program that writes through C stdio
// on Windows: its bytes go out as they are, with no LF turned into CR LF and
// no 0x1A taken for the end. Linked into such a program; nothing to call.
#include <fcntl.h>
#include <io.h>

namespace {

struct BinaryStandardStreams {
    BinaryStandardStreams()
    {
        for (int fd = 0; fd <= 2; ++fd)
            (void)_setmode(fd, _O_BINARY);
    }
};

// The C runtime sets up stdio before the program's static objects.
const BinaryStandardStreams binary_standard_streams;

}  // namespace
