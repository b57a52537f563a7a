// Answer lines cut out of a stream of bytes, the same for every console.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace kadrix {

/// How a wait for an answer line or a key ended.
enum class InputStatus {
    ok,      // a line or a key came
    ended,   // standard input had ended before any byte, or there is no keyboard
    failed,  // what was printed could not be sent, or the input could not be read
};

/// Standard input as the consoles read it: lines handed out in pieces, so
/// that a line of any length needs no more memory than one read.
class LineInput {
public:
    /// Fills at most n bytes of buf and returns how many came, 0 at the end
    /// of the input, or -1 on a read error with its reason (an errno value)
    /// in error. Waits, as a blocking read does.
    using Read = std::function<long(char* buf, std::size_t n, int& error)>;

    explicit LineInput(Read read) : read_(std::move(read)) {}

    /// Hands the next line to take, piece by piece, without its line end (a
    /// line feed, or a carriage return and a line feed). ok when a line came
    /// (the last one may lack its line end), ended when the input had ended
    /// before any byte, failed on a read error, its reason then in error.
    /// An end or an error is for good: every later call reports it again.
    InputStatus read_line(const std::function<void(std::string_view)>& take, int& error);

private:
    bool refill(int& error);  // false at the end or on an error

    Read read_;
    char buf_[4 * 1024];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
    int failure_ = 0;
};

}  // namespace kadrix
