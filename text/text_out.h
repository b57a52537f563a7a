// Where the program's texts for a person go: a console, or a page.
#pragma once

#include <string_view>

namespace kadrix {

/// Text for a person, printed in order.
class TextOut {
public:
    virtual ~TextOut() = default;

    /// Prints text as it is, byte for byte.
    virtual void print(std::string_view text) = 0;

    /// Sends everything pending to the screen or file.
    virtual void flush() = 0;

    /// True when what is printed goes to a terminal, where a carriage return
    /// goes back over the text of its line; false for a file or a pipe.
    virtual bool is_terminal() const { return false; }
};

}  // namespace kadrix
