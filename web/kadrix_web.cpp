// The functions the web page calls: the settings form's fields, the answers
// typed into it, and a conversion or an update run on the picked files.
//
// Texts cross to the page as UTF-8 JSON, bytes as a pointer and a length
// into the module's memory; what a call returns stays valid until the next
// call of the same function.
#include "conversion_core.h"
#include "convert/directory_reader.h"
#include "settings/answers.h"
#include "settings/settings_block.h"
#include "text/cp866.h"
#include "text/text.h"
#include "text/utf8_to_cp866.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {
namespace {

/// Code page 866 bytes as the page shows them: UTF-8, control bytes as \xNN.
std::string shown(std::string_view field) { return cp866_to_utf8(shown_bytes(field)); }

// The answer kinds' names, in the order of AnswerKind.
constexpr const char* kind_words[] = {"number", "dial_text", "letter", "toggles"};
static_assert(std::size(kind_words) == static_cast<std::size_t>(AnswerKind::toggles) + 1);

std::string hex_bytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

SettingsBytes block_at(const std::uint8_t* block)
{
    SettingsBytes bytes;
    std::copy_n(block, bytes.size(), bytes.begin());
    return bytes;
}

// What the last calls returned, kept for the page to read.
std::string form_json, values_json, run_json;
std::optional<std::vector<std::uint8_t>> run_directory;

}  // namespace
}  // namespace kadrix

using namespace kadrix;

extern "C" {

/// The settings form: every field of the block in the dialogue's order, its
/// question's words, its kind, range and menu; the toggles' questions; the
/// shipped block as hex. {"fields":[{"name","kind","min","max","width",
/// "menu":[names]}],"toggles":[names],"shipped":"..."}
EMSCRIPTEN_KEEPALIVE const char* kadrix_form()
{
    std::string& j = form_json;
    j = "{\"fields\":[";
    for (const SettingField& f : setting_fields) {
        if (&f != &setting_fields[0])
            j += ',';
        j += "{\"name\":" + json_string(f.name) + ",\"kind\":\"" + kind_words[static_cast<std::size_t>(f.kind)] +
             "\",\"min\":" + std::to_string(f.min) + ",\"max\":" + std::to_string(f.max) +
             ",\"width\":" + std::to_string(f.kind == AnswerKind::dial_text ? dial_text_max : f.width) + ",\"menu\":";
        if (!f.menu) {
            j += "null}";
            continue;
        }
        j += '[';
        for (std::size_t i = 0; i < f.menu->names.size(); ++i)
            j += (i ? "," : "") + json_string(f.menu->names[i]);
        j += "]}";
    }
    j += "],\"toggles\":[";
    for (const Toggle& t : toggle_settings)
        j += (&t != &toggle_settings[0] ? "," : "") + json_string(t.name);
    j += "],\"shipped\":\"" + hex_bytes(shipped_settings_bytes()) + "\"}";
    return j.c_str();
}

/// The value each field of the settings block (settings_size bytes) shows in
/// the form, in the order of kadrix_form's fields: a number, a text, or for
/// the toggles one true or false per question.
EMSCRIPTEN_KEEPALIVE const char* kadrix_form_values(const std::uint8_t* block)
{
    const SettingsBytes bytes = block_at(block);
    std::string& j = values_json;
    j = "[";
    for (const SettingField& f : setting_fields) {
        if (&f != &setting_fields[0])
            j += ',';
        const std::uint8_t value = bytes[f.block_at];
        switch (f.kind) {
        case AnswerKind::number:
            j += std::to_string(value);
            break;
        case AnswerKind::dial_text:
            j += json_string(shown(field_text(std::span(bytes).subspan(f.block_at, f.width))));
            break;
        case AnswerKind::letter:
            j += json_string(shown(std::string(1, static_cast<char>(value))));
            break;
        case AnswerKind::toggles:
            j += '[';
            for (const Toggle& t : toggle_settings)
                j += std::string(&t != &toggle_settings[0] ? "," : "") + (answers_yes(value, t) ? "true" : "false");
            j += ']';
            break;
        }
    }
    j += ']';
    return j.c_str();
}

/// Puts what the form's box for field (an index into kadrix_form's fields)
/// holds into the block, read as the dialogue reads its answer: a number
/// brought into the field's range, the dial characters of a text, the first
/// letter upper-cased. An empty box keeps the value, as an empty answer
/// does, but for a text, which it empties: the box shows the text itself.
EMSCRIPTEN_KEEPALIVE void kadrix_form_answer(std::uint8_t* block, int field, const char* answer)
{
    if (field < 0 || static_cast<std::size_t>(field) >= std::size(setting_fields))
        return;
    const SettingField& f = setting_fields[field];
    const std::string text = utf8_to_cp866(answer);
    std::uint8_t& value = block[f.block_at];
    switch (f.kind) {
    case AnswerKind::number:
        value = parse_number(text, value, f.min, f.max);
        break;
    case AnswerKind::dial_text: {
        DialTextField current;
        std::copy_n(block + f.block_at, current.size(), current.begin());
        // No dial character empties the text, as in the dialogue.
        const DialTextField now = parse_dial_text(text.empty() ? std::string_view(" ") : text, current);
        std::copy(now.begin(), now.end(), block + f.block_at);
        break;
    }
    case AnswerKind::letter:
        value = parse_letter(text, value);
        break;
    case AnswerKind::toggles:
        break;
    }
}

/// Sets the answer Y (yes) or N to the toggle question toggle (an index into
/// kadrix_form's toggles) in the block.
EMSCRIPTEN_KEEPALIVE void kadrix_form_toggle(std::uint8_t* block, int toggle, int yes)
{
    if (toggle < 0 || static_cast<std::size_t>(toggle) >= std::size(toggle_settings))
        return;
    std::uint8_t& value = block[setting::toggles.block_at];
    value = with_answer(value, toggle_settings[toggle], yes != 0);
}

/// Converts the list (the update of the old directory, when update is not
/// 0) with the settings block, as `kadrix LIST OUT` (`kadrix --update
/// --no-backup LIST OUT`) does in a folder where the files have the names
/// given. Returns {"status","out","err","entries":[{"kind","name","number",
/// "dial_prefix","info","script","calls","last_call"}]}: the exit status,
/// all the console printed and every line of standard error, and the
/// entries of the directory the program keeps (whatever its status: a list
/// cut short keeps what was converted), whose bytes are kadrix_directory's.
EMSCRIPTEN_KEEPALIVE const char* kadrix_run(const std::uint8_t* list, std::size_t list_size, const std::uint8_t* old,
                                            std::size_t old_size, int update, const std::uint8_t* block,
                                            const char* list_name, const char* out_name)
{
    std::optional<std::vector<std::uint8_t>> old_bytes;
    if (update)
        old_bytes.emplace(old, old + old_size);
    MemoryRun run = run_in_memory(std::span(list, list_size), old_bytes ? &*old_bytes : nullptr,
                                  settings_from_bytes(block_at(block)), list_name, out_name);
    std::string& j = run_json;
    j = "{\"status\":" + std::to_string(run.status) + ",\"out\":" + json_string(run.out) +
        ",\"err\":" + json_string(run.err) + ",\"entries\":[";
    run_directory.reset();
    if (run.directory) {
        run_directory = std::move(run.directory);
        if (std::optional<DecodedDirectory> d = decode_directory(*run_directory)) {
            const std::vector<EntryKind> kinds = classify_entries(d->entries);
            for (std::size_t i = 0; i < d->entries.size(); ++i) {
                const DecodedEntry& e = d->entries[i];
                j += std::string(i ? "," : "") + "{\"kind\":\"" + entry_kind_name(kinds[i]) +
                     "\",\"name\":" + json_string(shown(e.name)) + ",\"number\":" + json_string(shown(e.number)) +
                     ",\"dial_prefix\":" + std::to_string(e.dial_prefix_no) +
                     ",\"info\":" + json_string(shown(e.info)) + ",\"script\":" + json_string(shown(e.script)) +
                     ",\"calls\":" + std::to_string(e.total_calls) +
                     ",\"last_call\":" + json_string(shown(e.last_call)) + "}";
            }
        }
    }
    j += "]}";
    return j.c_str();
}

/// The bytes of the directory the last kadrix_run kept; null when it kept none.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kadrix_directory() { return run_directory ? run_directory->data() : nullptr; }

/// How many bytes kadrix_directory holds.
EMSCRIPTEN_KEEPALIVE std::size_t kadrix_directory_size() { return run_directory ? run_directory->size() : 0; }

}  // extern "C"
