// The settings block: where an executable keeps it.
#include "settings/settings_block.h"

#include "platform/executable.h"
#include "settings/executable_sections.h"

namespace kadrix {

SettingsBytes shipped_settings_bytes() { return settings_to_bytes(shipped_settings); }

std::optional<std::uint64_t> settings_offset_in(std::span<const std::uint8_t> image)
{
    // The block is looked for only in an executable of this system's kind.
    const std::optional<FileSection> section = executable_format() == ExecutableFormat::elf
                                                   ? find_elf_section(image, KADRIX_SETTINGS_SECTION)
                                                   : find_pe_section(image, KADRIX_SETTINGS_SECTION);
    if (!section || section->size < settings_size)
        return std::nullopt;
    return section->offset;
}

}  // namespace kadrix
