// An owned POSIX file descriptor, for the platform code only.
#pragma once

#include <unistd.h>

#include <utility>

namespace kadrix {

/// Owns one open descriptor and closes it when it goes away. Move-only, so
/// that no descriptor is ever closed twice.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    /// Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }

    /// Closes the descriptor held, if any, and takes fd in its place.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            (void)::close(fd_);
        fd_ = fd;
    }

    /// Closes the descriptor now; false when close reported an error (for a
    /// written file, data that may not have reached it).
    [[nodiscard]] bool close()
    {
        int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

}  // namespace kadrix
