// The benchmark's own yardstick: counts the line feeds of a file as simply
// as the converter could ever read it, 64 KiB at a time into a page-aligned
// buffer, each block searched with memchr.
//
//   line_count FILE
//
// Prints the count, like `wc -l`. Reads go straight into the buffer: the
// stream is unbuffered, so each fread of a block is one read of the system.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: line_count FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    constexpr std::size_t block = 64 * 1024;
    auto* buf = static_cast<char*>(::operator new (block, std::align_val_t{4096}));
    unsigned long long lines = 0;
    for (std::size_t got; (got = std::fread(buf, 1, block, f)) > 0;) {
        const char* end = buf + got;
        for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
            ++lines;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    ::operator delete (buf, std::align_val_t{4096});
    if (failed) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%llu\n", lines);
    return 0;
}
