// Answer lines cut out of a stream of bytes, the same for every console.
#include "text/line_input.h"

#include <cerrno>
#include <cstring>

namespace kadrix {

InputStatus LineInput::read_line(const std::function<void(std::string_view)>& take, int& error)
{
    error = 0;
    bool got_any = false;
    // A carriage return at the end of what has come so far is held back
    // until the next byte shows whether it ends the line (a DOS line end).
    bool held_cr = false;
    for (;;) {
        if (pos_ == len_ && !refill(error))
            return error != 0 ? InputStatus::failed : got_any ? InputStatus::ok : InputStatus::ended;
        got_any = true;
        const char* start = buf_ + pos_;
        const std::size_t avail = len_ - pos_;
        const void* nl = std::memchr(start, '\n', avail);
        std::string_view piece(start, nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail);
        pos_ += piece.size() + (nl ? 1 : 0);
        if (held_cr && !piece.empty()) {
            take("\r");
            held_cr = false;
        }
        if (!piece.empty() && piece.back() == '\r') {
            piece.remove_suffix(1);
            held_cr = true;
        }
        if (!piece.empty())
            take(piece);
        if (nl)
            return InputStatus::ok;
    }
}

bool LineInput::refill(int& error)
{
    if (ended_ || failure_ != 0) {
        error = failure_;
        return false;
    }
    int why = 0;
    const long got = read_(buf_, sizeof buf_, why);
    if (got > 0) {
        pos_ = 0;
        len_ = static_cast<std::size_t>(got);
        return true;
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    failure_ = why != 0 ? why : EIO;
    error = failure_;
    return false;
}

}  // namespace kadrix
