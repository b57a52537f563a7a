// Phone number rewriting: the digits a modem dials and the dial prefix to use.
#pragma once

#include "settings/settings_block.h"

#include <cstdint>
#include <string>

namespace kadrix {

/// Keeps only the dial characters of phone. A number that starts with the
/// local code loses it and gets local_prefix_no; any other gets
/// long_prefix_no, and the long-distance dial text in front when the two
/// dial prefix numbers are the same. Returns the number.
/// The comparison is byte for byte and case-sensitive.
std::uint8_t rewrite_phone(std::string& phone, const SettingsBlock& settings);

/// Whether long-distance numbers get the long-distance dial text: when the
/// two dial prefix numbers differ, nothing is dialled before them.
bool dials_long_dial_prefix(const SettingsBlock& settings);

}  // namespace kadrix
