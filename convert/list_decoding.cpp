// The list's character set: code page 866 handed on as it is, UTF-8 turned
// into code page 866.
#include "convert/list_decoding.h"

#include "convert/dos_text_reader.h"
#include "convert/list_format.h"
#include "convert/row_skip.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kadrix {

namespace {

constexpr std::size_t read_size = 64 * 1024;

using list_format::cr;
using list_format::lf;
constexpr std::uint8_t eof_byte = list_format::end_of_file;

using list_format::utf8_row_divider;

constexpr std::uint8_t utf8_mark[] = {0xEF, 0xBB, 0xBF};

// How far past a byte-order mark blanks are looked through for the row
// divider of a first line, before that line is taken as no table line.
constexpr std::size_t mark_look_limit = 64 * 1024;

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

// Room for one read after what a byte-order mark's line may keep waiting.
constexpr std::size_t in_capacity = read_size + mark_look_limit;

ListDecoding::ListDecoding(ByteSource& list, bool pass_over_rows)
    : list_(list), in_(new std::uint8_t[in_capacity]), pass_over_rows_(pass_over_rows)
{
}

bool ListDecoding::read_more()
{
    if (ended_)
        return false;
    std::memmove(in_.get(), in_.get() + in_pos_, in_len_ - in_pos_);
    in_len_ -= in_pos_;
    in_pos_ = 0;
    long got = list_.read(in_.get() + in_len_, std::min(read_size, in_capacity - in_len_));
    in_len_ += static_cast<std::size_t>(std::max(got, 0L));
    if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        return false;
    }
    return true;
}

void ListDecoding::hand_on(std::size_t to)
{
    ready_.insert(ready_.end(), in_.get() + in_pos_, in_.get() + to);
    in_pos_ = to;
}

void ListDecoding::take_start()
{
    std::span<const std::uint8_t> bytes(in_.get() + in_pos_, in_len_ - in_pos_);
    if (bytes.size() < 3 && !ended_)
        return;
    utf16_mark_ = starts_with(bytes, std::array<std::uint8_t, 2>{0xFF, 0xFE}) ||
                  starts_with(bytes, std::array<std::uint8_t, 2>{0xFE, 0xFF});
    if (starts_with(bytes, utf8_mark)) {
        // To the reader the mark is text, so its line is no table line in
        // code page 866; in UTF-8 it is no text, and the line may open the
        // table.
        std::size_t i = std::size(utf8_mark);
        while (i < bytes.size() && bytes[i] != lf && is_blank(bytes[i]))
            ++i;
        if (i + std::size(utf8_row_divider) > bytes.size() && !ended_ && bytes.size() < mark_look_limit)
            return;
        if (starts_with(bytes.subspan(std::min(i, bytes.size())), utf8_row_divider)) {
            in_pos_ += std::size(utf8_mark);
            encoding_ = Encoding::utf8;
        }
    }
    at_start_ = false;
}

void ListDecoding::take_undecided()
{
    const std::uint8_t* p = in_.get();
    const std::size_t end = in_len_;
    for (std::size_t i = in_pos_; i < end; ++i) {
        const std::uint8_t b = p[i];
        if (piece_blank_ && !is_blank(b)) {
            // The first byte of a line's text: the place of the decision.
            if (list_format::starts_table(b)) {
                hand_on(i);
                encoding_ = Encoding::code_page_866;
                return;
            }
            if (b == utf8_row_divider[0] && !decoder_.saw_ill_formed() && !decoder_.in_sequence()) {
                if (end - i < std::size(utf8_row_divider) && !ended_) {
                    hand_on(i);  // the rest of the divider is still to come
                    return;
                }
                if (starts_with(std::span(p + i, end - i), utf8_row_divider)) {
                    hand_on(i);
                    encoding_ = Encoding::utf8;
                    return;
                }
            }
        }
        std::uint8_t decoded[2];
        (void)decoder_.decode(std::span(&b, 1), decoded);
        // Text that is not UTF-8, and the end of the list's data, settle it.
        if (decoder_.saw_ill_formed() || b == eof_byte) {
            hand_on(i);
            encoding_ = Encoding::code_page_866;
            return;
        }
        if (b == cr)
            continue;
        if (!is_blank(b))
            piece_blank_ = false;  // a zero byte too: it ends the text
        if (b == lf || piece_.take(1)) {
            piece_.restart();
            piece_blank_ = true;
        }
    }
    hand_on(end);
}

long ListDecoding::read(std::uint8_t* buf, std::size_t n)
{
    for (;;) {
        if (ready_pos_ < ready_.size()) {
            const std::size_t k = std::min(n, ready_.size() - ready_pos_);
            std::memcpy(buf, ready_.data() + ready_pos_, k);
            ready_pos_ += k;
            if (ready_pos_ == ready_.size()) {
                ready_.clear();
                ready_pos_ = 0;
            }
            return static_cast<long>(k);
        }
        if (in_pos_ == in_len_ && ended_) {
            // A sequence cut short by the end of the list is one character.
            std::uint8_t last;
            if (encoding_ == Encoding::utf8 && decoder_.finish(&last) == 1) {
                ready_.push_back(last);
                continue;
            }
            return failed_ ? -1 : 0;
        }
        switch (encoding_) {
        case Encoding::code_page_866:
            // The bytes as they are: what was read ahead, then straight from the list.
            if (in_pos_ < in_len_) {
                const std::size_t k = std::min(n, in_len_ - in_pos_);
                std::memcpy(buf, in_.get() + in_pos_, k);
                in_pos_ += k;
                return static_cast<long>(k);
            }
            return list_.read(buf, n);
        case Encoding::undecided:
            if (at_start_)
                take_start();
            if (!at_start_ && encoding_ == Encoding::undecided)
                take_undecided();
            if (encoding_ == Encoding::undecided && ready_.empty())
                (void)read_more();
            break;
        case Encoding::utf8:
            if (in_pos_ < in_len_ && n > 1) {
                // Decoded straight into buf: a character takes at most the
                // bytes it came in, and one more may end a sequence left
                // open. Where rows are passed over, each line is decoded up
                // to its end, and at the start of the next the rows that can
                // give no entry are passed over undecoded.
                std::size_t out = 0;
                while (in_pos_ < in_len_ && n - out > 1) {
                    if (at_line_start_) {
                        in_pos_ += skippable_utf8_rows(in_.get() + in_pos_, in_len_ - in_pos_);
                        if (in_pos_ == in_len_)
                            break;
                    }
                    const std::uint8_t* from = in_.get() + in_pos_;
                    const std::size_t room = std::min(in_len_ - in_pos_, n - out - 1);
                    const void* line_end = pass_over_rows_ ? std::memchr(from, lf, room) : nullptr;
                    const std::size_t k =
                        line_end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(line_end) - from) + 1
                                 : room;
                    out += decoder_.decode(std::span(from, k), buf + out);
                    in_pos_ += k;
                    at_line_start_ = line_end != nullptr;
                }
                if (out > 0)
                    return static_cast<long>(out);
            } else if (in_pos_ < in_len_) {
                const std::size_t k = in_len_ - in_pos_;
                ready_.resize(k + 1);
                ready_.resize(decoder_.decode(std::span(in_.get() + in_pos_, k), ready_.data()));
                in_pos_ = in_len_;
            } else {
                (void)read_more();
            }
            break;
        }
    }
}

}  // namespace kadrix
