// Tests of phone number rewriting and the dial prefix it picks.
#include "convert/phone.h"

#include "settings/settings_block.h"
#include "text/text.h"

#include <gtest/gtest.h>

namespace kadrix {
namespace {

SettingsBlock settings_with(std::string_view local_code, std::string_view long_text, std::uint8_t local_no,
                            std::uint8_t long_no)
{
    // Starting from the shipped block gives the fields not set below their shipped values.
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    copy_field(s.local_code, local_code);
    copy_field(s.long_dial_prefix, long_text);
    s.local_prefix_no = local_no;
    s.long_prefix_no = long_no;
    return s;
}

// One phone as given, the text it must become, and the dial prefix number that must be returned
// with it.
struct PhoneCase {
    std::string in;
    std::string number;
    int prefix;
};

void check(const SettingsBlock& s, std::initializer_list<PhoneCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // rewrite_phone changes its argument in place, so each case works on a copy.
        std::string phone = c.in;
        int prefix = rewrite_phone(phone, s);
        EXPECT_EQ(phone, c.number);
        EXPECT_EQ(prefix, c.prefix);
    }
}

TEST(RewritePhone, ShippedSettingsDropLocalCodeAndPrefixLongDistance)
{
    // The local code is compared after the punctuation is gone: "(0) 95" becomes "095", matches,
    // and leaves nothing. "09" is shorter than the code, so it counts as long distance and gets
    // the text "8W" in front. Of "UNKNOWN" only the W stays, which gives "8WW".
    check(settings_from_bytes(shipped_settings_bytes()), {
                                                             {"095-123-45-67", "1234567", 1},
                                                             {"(812) 315-1701", "8W8123151701", 1},
                                                             {"095", "", 1},
                                                             {"09", "8W09", 1},
                                                             {"0950", "0", 1},
                                                             {"(0) 95", "", 1},
                                                             {"UNKNOWN", "8WW", 1},
                                                             {"", "8W", 1},
                                                         });
}

TEST(RewritePhone, NoLongDistanceTextWhenThePrefixNumbersDiffer)
{
    // The local number is 1, so both 2 and 4 differ from it. Long-distance phones then return
    // long_no without the "8W", while the local phone still loses its code and returns 1.
    for (std::uint8_t long_no : {2, 4}) {
        SCOPED_TRACE(long_no);
        check(settings_with("095", "8W", 1, long_no), {
                                                          {"(812) 315-1701", "8123151701", long_no},
                                                          {"", "", long_no},
                                                          {"095-123-45-67", "1234567", 1},
                                                      });
    }
    check(settings_with("095", "", 1, 2), {{"(812) 315-1701", "8123151701", 2}});
    // The same numbers, other than 1: the text is dialled.
    check(settings_with("095", "8W", 3, 3), {{"(812) 315-1701", "8W8123151701", 3}});
}

TEST(RewritePhone, EmptyLocalCodeMakesEveryNumberLocal)
{
    // Any phone starts with an empty code, so nothing is cut off, "8W" is not added, and the local
    // number 3 is returned rather than 4. The lower-case letters of "x1w2" stay.
    check(settings_with("", "8W", 3, 4), {
                                             {"(812) 315-1701", "8123151701", 3},
                                             {"x1w2", "x1w2", 3},
                                         });
}

TEST(RewritePhone, LocalCodeComparisonIsCaseSensitive)
{
    // The phone arrives upper-cased, so a lower-case code letter never matches.
    check(settings_with("w12", "8W", 1, 1), {
                                                {"W12-345", "8WW12345", 1},
                                                {"w12-345", "345", 1},
                                            });
}

TEST(RewritePhone, UsesAllNineBytesOfTheDialTexts)
{
    // "1234567890" loses all nine digits of the code and keeps "0"; a code cut to eight would
    // leave "90". "12345678" is one digit short of the code, so the whole nine-digit long-distance
    // text goes before it.
    check(settings_with("123456789", "987654321", 1, 1), {
                                                             {"1234567890", "0", 1},
                                                             {"12345678", "98765432112345678", 1},
                                                         });
}

}  // namespace
}  // namespace kadrix
