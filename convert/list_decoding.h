// The list's character set: a list saved in UTF-8 is turned into code page
// 866 before the DOS reading rules see its bytes.
#pragma once

#include "convert/dos_text_reader.h"
#include "text/byte_stream.h"
#include "text/utf8_to_cp866.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kadrix {

/// The bytes of a list as the DOS reading rules (DosTextReader) take them.
///
/// The list's character set is decided at the first line whose text, blanks
/// trimmed, starts with the row divider that opens the table: its code page
/// 866 byte 0xC3 means code page 866; its UTF-8 bytes E2 94 9C (U+251C), with
/// every byte before them well-formed UTF-8 (a byte-order mark first
/// allowed), mean UTF-8. Lines are counted as the reader counts them: a
/// piece ends after a line feed or at 254 bytes, carriage returns are not
/// counted, a zero byte ends a line's text, 0x1A ends the list.
///
/// Until the decision, and always for code page 866, the bytes are handed on
/// as they are. From the deciding line of a UTF-8 list on, each character
/// becomes its code page 866 byte, and a character the code page lacks, or
/// an ill-formed byte, becomes '?'; a byte-order mark right before that line
/// is dropped. The list is read only as far as needed, so a list arriving
/// through a pipe works.
class ListDecoding final : public ByteSource {
public:
    enum class Encoding { undecided, code_page_866, utf8 };

    /// With pass_over_rows, the lines of a UTF-8 list's table that can give
    /// no entry (skippable_utf8_rows) are passed over undecoded: the table
    /// loop would read and ignore them.
    explicit ListDecoding(ByteSource& list, bool pass_over_rows = false);

    long read(std::uint8_t* buf, std::size_t n) override;

    /// The character set decided so far.
    Encoding encoding() const { return encoding_; }

    /// True when the list starts with a byte-order mark of UTF-16 (FF FE or
    /// FE FF), which is read as code page 866 like any other text.
    bool starts_with_utf16_mark() const { return utf16_mark_; }

private:
    bool read_more();              // appends to in_; false at the end of the list or on an error
    void take_start();             // the byte-order marks at the start of the list
    void take_undecided();         // looks at the bytes of in_ until decided or more are needed
    void hand_on(std::size_t to);  // hands on in_ up to to as it is

    ByteSource& list_;
    std::unique_ptr<std::uint8_t[]> in_;  // in_len_ bytes read from the list; in_pos_ on not yet taken
    std::size_t in_len_ = 0;
    std::size_t in_pos_ = 0;
    std::vector<std::uint8_t> ready_;  // bytes to hand out; ready_pos_ on not yet handed out
    std::size_t ready_pos_ = 0;
    bool ended_ = false;   // the list gives no more bytes
    bool failed_ = false;  // because a read failed
    Encoding encoding_ = Encoding::undecided;
    bool at_start_ = true;
    bool utf16_mark_ = false;
    Utf8ToCp866 decoder_;      // before the decision it only checks the bytes
    LinePiece piece_;          // the reader's current piece, carriage returns not counted
    bool piece_blank_ = true;  // its text so far is blanks only
    bool pass_over_rows_;
    bool at_line_start_ = false;  // of the table of a UTF-8 list, where rows are passed over
};

}  // namespace kadrix
