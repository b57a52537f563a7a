// Phone number rewriting: the digits a modem dials and the dial prefix to use.
#include "convert/phone.h"

#include "text/text.h"

namespace kadrix {

std::uint8_t rewrite_phone(std::string& phone, const SettingsBlock& settings)
{
    keep_dial_chars(phone);
    std::string_view local_code = field_text(settings.local_code);
    if (phone.starts_with(local_code)) {
        phone.erase(0, local_code.size());
        return settings.local_prefix_no;
    }
    if (dials_long_dial_prefix(settings))
        phone.insert(0, field_text(settings.long_dial_prefix));
    return settings.long_prefix_no;
}

bool dials_long_dial_prefix(const SettingsBlock& settings)
{
    return settings.local_prefix_no == settings.long_prefix_no;
}

}  // namespace kadrix
