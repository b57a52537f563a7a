// What a call of the system gives back: its value, or the reason it failed.
#pragma once

#include <cerrno>
#include <utility>
#include <variant>

namespace kadrix {

/// Why a call of the system failed: an errno value (never 0).
struct Failure {
    int error = EIO;
};

/// A value, or the Failure that kept it from being made. The caller must
/// look at it.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Failure failure) : v_(failure) {}

    explicit operator bool() const { return v_.index() == 0; }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    /// The reason; only for a Result that holds no value.
    int error() const { return std::get<1>(v_).error; }

private:
    std::variant<T, Failure> v_;
};

/// A step that gives nothing back but may fail.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(failure.error != 0 ? failure.error : EIO) {}

    explicit operator bool() const { return error_ == 0; }
    int error() const { return error_; }

private:
    int error_ = 0;
};

/// The Failure of the call that just set errno.
inline Failure last_failure() { return Failure{errno != 0 ? errno : EIO}; }

}  // namespace kadrix
