// The standard streams on Windows: standard output through WriteConsoleW on a
// console and as bytes to a file or pipe; standard input as ReadFile gives it.
#include "platform/console.h"

#include "platform/io_windows.h"
#include "platform/wide_windows.h"
#include "text/utf8_to_cp866.h"

#include <cerrno>
#include <cstring>

namespace kadrix {

namespace {

bool write_console(HANDLE h, std::wstring_view text)
{
    while (!text.empty()) {
        DWORD done = 0;
        // The console takes a limited amount per call.
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8 * 1024));
        if (!WriteConsoleW(h, text.data(), n, &done, nullptr) || done == 0)
            return false;
        text.remove_prefix(done);
    }
    return true;
}

class StdoutStreams final : public StandardStreams {
public:
    StdoutStreams() : out_(GetStdHandle(STD_OUTPUT_HANDLE)), in_(GetStdHandle(STD_INPUT_HANDLE))
    {
        DWORD mode;
        is_console_ = out_ != nullptr && out_ != INVALID_HANDLE_VALUE && GetConsoleMode(out_, &mode) != 0;
    }

    // A console is what a terminal is on POSIX systems.
    bool is_terminal() const override { return is_console_; }

    // The program's texts are in code page 866: a console gets them as the
    // characters they are, a file or pipe as the bytes they are.
    void gather(std::string_view text) override
    {
        if (is_console_)
            wide_pending_.append(wide_from_cp866(text));
        else
            pending_.append(text);
    }

    // Names are UTF-8; a file or pipe gets them in code page 866, so that it
    // holds one code page.
    void gather_path(std::string_view path) override
    {
        if (is_console_)
            wide_pending_.append(wide_from_utf8(path));
        else
            pending_.append(utf8_to_cp866(path));
    }

    std::size_t gathered() const override { return pending_.size() + wide_pending_.size(); }

    int send() override
    {
        int error = 0;
        if (!pending_.empty() || !wide_pending_.empty()) {
            bool ok = out_ != nullptr && out_ != INVALID_HANDLE_VALUE &&
                      (is_console_ ? write_console(out_, wide_pending_)
                                   : write_whole(out_, std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()),
                                                                 pending_.size())));
            if (!ok) {
                DWORD why = GetLastError();
                error = why != 0 ? errno_from_win32(why) : EIO;
            }
        }
        drop();
        return error;
    }

    void drop() override
    {
        pending_.clear();
        wide_pending_.clear();
    }

    long read(char* buf, std::size_t n, int& error) override
    {
        DWORD got = 0;
        if (in_ == nullptr || in_ == INVALID_HANDLE_VALUE)
            return 0;
        if (!ReadFile(in_, buf, static_cast<DWORD>(n), &got, nullptr)) {
            // A pipe whose writer has gone has simply ended.
            DWORD why = GetLastError();
            if (why == ERROR_BROKEN_PIPE || why == ERROR_HANDLE_EOF)
                return 0;
            error = errno_from_win32(why);
            return -1;
        }
        return static_cast<long>(got);
    }

private:
    HANDLE out_;
    HANDLE in_;
    bool is_console_ = false;
    std::string pending_;
    std::wstring wide_pending_;
};

}  // namespace

std::unique_ptr<StandardStreams> open_standard_streams() { return std::make_unique<StdoutStreams>(); }

}  // namespace kadrix
