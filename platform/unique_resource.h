// One owner of a system resource (a POSIX descriptor, a Windows handle), for
// the platform code only.
#pragma once

#include <utility>

namespace kadrix {

/// Owns one resource and closes it when it goes away. Traits gives its type
/// (Value), the value that holds none (none()), whether a value holds one
/// (holds()) and how it is closed (close(), false on an error). Move-only,
/// so that no resource is ever closed twice.
template <typename Traits> class UniqueResource {
public:
    using Value = typename Traits::Value;

    UniqueResource() = default;
    explicit UniqueResource(Value v) : v_(v) {}
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept : v_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Value get() const { return v_; }
    explicit operator bool() const { return Traits::holds(v_); }

    /// Gives the resource up without closing it.
    Value release() { return std::exchange(v_, Traits::none()); }

    /// Closes the resource held, if any, and takes v in its place.
    void reset(Value v = Traits::none())
    {
        if (Traits::holds(v_))
            (void)Traits::close(v_);
        v_ = v;
    }

    /// Closes the resource now; false when the system reported an error (for
    /// a written file, data that may not have reached it).
    [[nodiscard]] bool close()
    {
        const Value v = release();
        return !Traits::holds(v) || Traits::close(v);
    }

private:
    Value v_ = Traits::none();
};

}  // namespace kadrix
