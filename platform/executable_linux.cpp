// The own executable on Linux: /proc/self/exe and the ELF section headers.
#include "platform/executable.h"

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace kadrix {

std::string own_path()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool read_at(int fd, void* buf, std::size_t n, std::uint64_t offset)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

std::optional<FileSection> find_file_section(const std::string& path, const char* name)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;

    Elf64_Ehdr eh;
    if (!read_at(fd.get(), &eh, sizeof eh, 0))
        return std::nullopt;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;

    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!read_at(fd.get(), sections.data(), sections.size() * sizeof(Elf64_Shdr), eh.e_shoff))
        return std::nullopt;

    const Elf64_Shdr& strtab = sections[eh.e_shstrndx];
    if (strtab.sh_size == 0 || strtab.sh_size > (1u << 24))
        return std::nullopt;
    std::vector<char> names(strtab.sh_size + 1, '\0');
    if (!read_at(fd.get(), names.data(), strtab.sh_size, strtab.sh_offset))
        return std::nullopt;

    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_name >= strtab.sh_size || std::strcmp(&names[sh.sh_name], name) != 0)
            continue;
        if (sh.sh_type == SHT_NOBITS)
            return std::nullopt;
        return FileSection{sh.sh_offset, sh.sh_size};
    }
    return std::nullopt;
}

}  // namespace kadrix
