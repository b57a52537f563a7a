// The advice of /C in the words of each system's commands, over the facts
// that the system tells (platform/executable.h).
#include "settings/own_copy.h"

#include "platform/executable.h"
#include "platform/process.h"

namespace kadrix {

namespace {

/// A word as a POSIX shell reads it back.
std::string shell_word(const std::string& text)
{
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "/._+-=:,@%") == std::string::npos)
        return text;
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/// A name as the Windows command prompt takes it whole.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

/// The command that starts the Windows program called name: without .exe.
std::string without_exe(std::string name)
{
    std::string end = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : end)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (end == ".exe")
        name.resize(name.size() - 4);
    return name;
}

}  // namespace

std::vector<std::string> own_copy_advice(const std::string& path)
{
    const OwnCopyFacts f = own_copy_facts(path);
    if (f.refusal == 0)
        return {};
    const std::string reason = path + ": " + error_text(f.refusal);
    if (f.copy_is_it)
        return {reason};  // the copy itself: nothing else to run
    // The commands, as the system's shell reads them: the copy, what makes
    // it, what starts the program, the two folders, and what puts the
    // copy's folder first in PATH.
    std::string copy, make_copy, name, copy_folder, program_folder, put_first, remembered;
    if (executable_format() == ExecutableFormat::pe) {
        copy = quoted(f.copy_folder + "\\" + f.name);
        make_copy = "mkdir " + quoted(f.copy_folder) + ", copy " + quoted(path) + " " + quoted(f.copy_folder);
        name = without_exe(f.name);
        copy_folder = quoted(f.copy_folder);
        program_folder = quoted(f.folder);
        put_first =
            "put that folder first in your PATH (Settings: Edit environment variables for your account), "
            "then open a new command prompt or log in again";
    } else {
        copy = f.copy_folder + "/" + shell_word(f.name);
        make_copy = "install -D -m 755 " + shell_word(path) + " " + copy;
        name = shell_word(f.name);
        copy_folder = f.copy_folder;
        program_folder = f.folder;
        put_first =
            "log in again (Debian's ~/.profile puts ~/.local/bin first once it exists) or run "
            "export PATH=\"$HOME/.local/bin:$PATH\", then hash -r";
        // A shell that has run the program remembers where it found it.
        remembered = "in a shell that has run " + shell_word(path) + ", hash -r makes " + name + " start " + copy;
    }
    std::vector<std::string> lines;
    if (f.copy_exists)
        // Copying over it would put the shipped settings back.
        lines.push_back(reason + "; your own copy is " + copy + ": run " + copy +
                        " /C to change its settings, rather than copying over it");
    else
        lines.push_back(reason + "; to keep settings of your own, copy it: " + make_copy + ", then run " + copy +
                        " /C");
    if (!f.copy_folder_known)
        return lines;
    // The name starts the copy only when its folder comes first in PATH.
    if (f.copy_place != std::string::npos && f.copy_place < f.program_place) {
        if (!remembered.empty())
            lines.push_back(remembered);
        return lines;
    }
    lines.push_back(
        copy_folder + " " +
        (f.copy_place == std::string::npos ? "is not in PATH" : "comes after " + program_folder + " in PATH") +
        ": for " + name + " to start the copy, " + put_first);
    return lines;
}

}  // namespace kadrix
