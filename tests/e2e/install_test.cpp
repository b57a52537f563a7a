// Installs the programs into a temporary prefix and runs the installed copies.
#include "harness.h"

#include "settings/settings_block.h"

#include "kadrix_version.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string build_dir = KADRIX_BUILD_DIR;
const std::string source_dir = KADRIX_SOURCE_DIR;
const std::string cmake = KADRIX_CMAKE_COMMAND;

bool have_command(const std::string& name) { return !find_on_path(name).empty(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// A text quoted for the shell.
std::string shell_quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class InstallTest : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        prefix_ = fs::canonical(dir_) / "prefix";
        RunResult r = in_dir(cmake, {"--install", build_dir, "--prefix", prefix_.string()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        kadrix_ = (prefix_ / "bin" / "kadrix").string();
        show_ = (prefix_ / "bin" / "kadrix-show").string();
        // The build's own kadrix is installed, and `kadrix /C` may have
        // configured it: the installed copy must be the tested program in
        // every byte but the settings block, and gets the shipped block back.
        ASSERT_NO_FATAL_FAILURE(give_shipped_settings(kadrix_));
    }

    static void give_shipped_settings(const std::string& installed)
    {
        const std::string shipped = read_whole_file(kadrix_path());
        std::string image = read_whole_file(installed);
        auto offset = settings_offset(kadrix_path());
        ASSERT_TRUE(offset.has_value());
        ASSERT_EQ(image.size(), shipped.size());
        const auto at = static_cast<std::ptrdiff_t>(*offset);
        const auto end = at + static_cast<std::ptrdiff_t>(settings_size);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + at, shipped.begin()) &&
                    std::equal(image.begin() + end, image.end(), shipped.begin() + end))
            << installed << " is not the program under test";
        ASSERT_TRUE(write_whole_file(installed, shipped));
    }

    /// Runs program with these arguments in the test's directory.
    RunResult in_dir(const std::string& program, const std::vector<std::string>& args, bool as_nobody = false) const
    {
        RunOptions options;
        options.program = program;
        options.cwd = dir_.string();
        options.as_nobody = as_nobody;
        options.timeout = std::chrono::seconds(60);
        return run_program(args, options);
    }

    /// Converts the example list with the given program and returns the summary.
    std::string converted_example(const std::string& program)
    {
        RunResult r = in_dir(program, {source_dir + "/examples/boards.lst", "boards.fon"});
        EXPECT_EQ(r.status, 0) << r.out;
        RunResult s = show_in_c_locale({"boards.fon"});
        EXPECT_EQ(s.status, 0) << s.err;
        return s.out;
    }

    /// Runs the installed kadrix-show with LC_ALL=C, so that it prints the
    /// directory's code page 866 bytes as they are.
    RunResult show_in_c_locale(const std::vector<std::string>& args) const
    {
        std::vector<std::string> env_args = {"LC_ALL=C", show_};
        env_args.insert(env_args.end(), args.begin(), args.end());
        return in_dir("/usr/bin/env", env_args);
    }

    /// Runs the dialogue of program with no terminal and these answer lines
    /// coming through a pipe on standard input, or /dev/null there when there
    /// are none; as the user nobody when asked to, after the shell commands
    /// setup (which may set HOME and PATH).
    RunResult configure(const std::string& program, const std::string& answers, bool as_nobody = false,
                        const std::string& setup = "")
    {
        std::string feed = answers.empty() ? "" : "printf " + shell_quoted(answers) + " | ";
        return in_dir("/bin/sh", {"-c", setup + feed + "setsid -w " + shell_quoted(program) + " /C"}, as_nobody);
    }

    /// Makes the installed program a package's: neither it nor its folder
    /// the user's to write; and home a home folder of the user's own. The
    /// user is nobody when the tests run as root (as_nobody then true).
    /// False, with the test skipped, when there is no such user.
    bool installed_for_another_user(const fs::path& home, bool& as_nobody)
    {
        if (!have_command("setsid") || !have_command("install")) {
            ADD_FAILURE() << "setsid or install is not installed";
            return false;
        }
        as_nobody = false;
        fs::create_directory(home);
        if (::geteuid() == 0) {
            // Root may write anything; the program is tried as the user nobody.
            if (!can_run_as_nobody())
                return false;
            as_nobody = true;
            fs::permissions(dir_, fs::perms(0755));
            EXPECT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        }
        fs::permissions(prefix_ / "bin", fs::perms(0555));
        fs::permissions(kadrix_, fs::perms(0555));
        return true;
    }

    void TearDown() override
    {
        // The folder is the test's to remove again.
        std::error_code ignored;
        fs::permissions(prefix_ / "bin", fs::perms::owner_all, fs::perm_options::add, ignored);
        E2eTest::TearDown();
    }

    /// The shell commands that give HOME and PATH for the user's shell.
    static std::string with_home_and_path(const fs::path& home, const std::string& path)
    {
        return "HOME=" + shell_quoted(home.string()) + "; PATH=" + shell_quoted(path) + "; export HOME PATH; ";
    }

    fs::path prefix_;
    std::string kadrix_;
    std::string show_;
};

TEST_F(InstallTest, ProgramsAndManualPagesLandUnderThePrefix)
{
    for (const std::string& program : {kadrix_, show_}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(::access(program.c_str(), X_OK), 0);
    }
    // Gzipped, each the page written at configuration, which carries the version.
    const std::string gzip = find_on_path("gzip");
    ASSERT_FALSE(gzip.empty()) << "gzip is not on PATH";
    for (const std::string page : {"kadrix.1", "kadrix-show.1"}) {
        SCOPED_TRACE(page);
        fs::path installed = prefix_ / "share" / "man" / "man1" / (page + ".gz");
        ASSERT_TRUE(fs::exists(installed));
        RunResult unpacked = in_dir(gzip, {"-dc", installed.string()});
        EXPECT_EQ(unpacked.status, 0) << unpacked.err;
        const std::string configured = read_whole_file(build_dir + "/doc/" + page);
        EXPECT_EQ(unpacked.out, configured);
        EXPECT_TRUE(contains(configured, " \"kadrix " KADRIX_VERSION "\" \"User Commands\"\n")) << configured;
    }
    for (const std::string program : {"kadrix", "kadrix-show"})
        EXPECT_EQ(read_whole_file((prefix_ / "share/bash-completion/completions" / program).string()),
                  read_whole_file(source_dir + "/completions/" + program + ".bash"));
    if (!have_command("man"))
        GTEST_SKIP() << "man is not installed; the pages' files were checked";
    const std::string man = find_on_path("man");
    const std::string man_dir = (prefix_ / "share" / "man").string();
    RunResult r = in_dir(man, {"-M", man_dir, "-w", "kadrix", "kadrix-show"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (prefix_ / "share/man/man1/kadrix.1.gz").string() + "\n" +
                         (prefix_ / "share/man/man1/kadrix-show.1.gz").string() + "\n");
    // Rendered as a user reads it, without a word from the formatter.
    const std::string env = find_on_path("env");
    ASSERT_FALSE(env.empty()) << "env is not on PATH";
    r = in_dir(env, {"MANWIDTH=80", man, "-M", man_dir, "kadrix"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, "kadrix - convert an Orvane list of bulletin boards into a Telix dialing")) << r.out;
    EXPECT_TRUE(contains(r.out, "Can not find BBS phones information")) << r.out;
}

TEST_F(InstallTest, BashCompletionFindsTheInstalledCompletionsByName)
{
    const std::string bash_completion = "/usr/share/bash-completion/bash_completion";
    if (!have_command("bash") || !fs::exists(bash_completion))
        GTEST_SKIP() << "bash-completion is not installed (Debian: bash-completion)";
    // As for `--prefix ~/.local`: bash-completion's folder of the user's own
    // is $XDG_DATA_HOME/bash-completion/completions, by default under
    // ~/.local/share.
    const std::string load = ". " + shell_quoted(bash_completion) + "; for p in kadrix kadrix-show; do " +
                             "__load_completion $p && complete -p $p; done; shopt -s extdebug; " +
                             "declare -F _kadrix _kadrix_show | cut -d' ' -f1,3";
    RunResult r = in_dir("/usr/bin/env", {"-u", "BASH_COMPLETION_USER_DIR", "XDG_DATA_DIRS=/nonexistent",
                                          "XDG_DATA_HOME=" + (prefix_ / "share").string(), "bash", "--norc",
                                          "--noprofile", "-c", load});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each function from the installed file (extdebug: name, line, file; the line cut out).
    const std::string dir = (prefix_ / "share/bash-completion/completions/").string();
    EXPECT_EQ(r.out, "complete -F _kadrix kadrix\ncomplete -F _kadrix_show kadrix-show\n_kadrix " + dir +
                         "kadrix\n_kadrix_show " + dir + "kadrix-show\n")
        << r.err;
}

TEST_F(InstallTest, InstalledProgramConvertsTheExampleList)
{
    RunResult r = in_dir(kadrix_, {source_dir + "/examples/boards.lst", "boards.fon"});
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.out.size(), banner.size());
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
    EXPECT_TRUE(r.out.ends_with("Written 33 records\r\n")) << r.out;

    RunResult s = show_in_c_locale({"boards.fon"});
    EXPECT_EQ(s.status, 0) << s.err;
    const std::vector<std::string> lines = {
        "Entries: 33\n",
        "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z\n",
        "Toggles: Local echo: N, Add line feed: N, Received BS: Y, On BS send BS (Y) or DEL (N): Y, "
        "Strip high bits: N\n",
        // The first section, Moscow, in code page 866.
        "   2  heading    \x8C\xAE\xE1\xAA\xA2\xA0                     XXX-XXXX\n",
        "   5  phone      Alpha BBS                  1234567            1     21, 09\n",
        "   7  phone      Moscow Online              9712222            1     24h, 24h\n",
        // A name of more than 25 bytes is cut; ZMH hours say None.
        "   8  phone      \x8C\xAE\xE1\xAA\xAE\xA2\xE1\xAA\xA8\xA9 \xA3\xAE\xE0\xAE\xA4\xE1\xAA\xAE\xA9 "
        "\xE3\xA7\xA5\xAB"
        "  3345566            1     None, None\n",
        // Point Zero has no phone and is left out.
        "   9  phone      \x8A\xE0\xA5\xAC\xAB\xF1\xA2\xE1\xAA\xA0\xEF \xE1\xA5\xE2\xEC           1180909            1"
        "     00, 06\n",
        "  16  phone      \x8D\xA5\xA2\xA0 BBS                   8W8123151701       1     22, 8\n",
        // The last row is drawn with '|'.
        "  33  phone      Baltic Link                8W0112432109       1     21, 9\n",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(contains(s.out, line)) << s.out;
    }
    EXPECT_FALSE(contains(s.out, "Point Zero"));
}

TEST_F(InstallTest, ConfiguringTheInstalledCopyChangesItsLaterConversions)
{
    if (!have_command("setsid"))
        GTEST_SKIP() << "setsid is not installed; the dialogue needs a run without a terminal";
    // Local prefix 2, long prefix 3, local code 044, long text kept, 9600 baud,
    // even parity, 7 data bits, 2 stop bits, VT52, protocol k; no terminal, so
    // the yes/no questions keep their values.
    RunResult r = configure(kadrix_, "2\n3\n044\n\n4\n1\n7\n2\n3\nk\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(banner + "Telix prefix for local calls (1-4) [1]: ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("Strip high bits (Y/N) [N] : \nChanges is permanently written to " + kadrix_ + "\n"))
        << r.out;
    // Standard error says what is stored now.
    EXPECT_EQ(r.err,
              "kadrix: no keyboard to answer the yes/no questions: they keep their values\n"
              "kadrix: stored: local prefix 2, long-distance prefix 3, local code 044, long-distance text 8W, "
              "9600 baud, parity Even, 7 data bits, stop bits 2, VT52, protocol K, local echo N, add line feed "
              "N, received BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N\n");

    std::string summary = converted_example(kadrix_);
    EXPECT_TRUE(
        contains(summary, "Line settings: 9600 baud, parity Even, 7 data bits, stop bits 2, VT52, protocol K\n"))
        << summary;
    // 095 is no longer the local code, and with two different dial prefixes
    // nothing is dialled before long-distance numbers.
    EXPECT_TRUE(contains(summary, "   5  phone      Alpha BBS                  0951234567         3     21, 09\n"))
        << summary;

    // The next dialogue shows the stored values; with standard input at its
    // end at once, every value is kept.
    std::string stored = read_whole_file(kadrix_);
    r = configure(kadrix_, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out,
                         "Telix prefix for local calls (1-4) [2]: Telix prefix for long calls (1-4) [3]: "
                         "Your local code [044] : Phone prefix for long calls [8W] : "))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Default protocol [K] : ")) << r.out;
    EXPECT_EQ(read_whole_file(kadrix_), stored);

    // The build's own program keeps its own, shipped settings.
    summary = converted_example(kadrix_path());
    EXPECT_TRUE(contains(summary, "   5  phone      Alpha BBS                  1234567            1     21, 09\n"))
        << summary;
}

TEST_F(InstallTest, CopyTheUserCannotReplaceIsNotConfigured)
{
    if (!have_command("setsid"))
        GTEST_SKIP() << "setsid is not installed; the dialogue needs a run without a terminal";
    bool as_nobody = false;
    if (::geteuid() == 0) {
        // Root may write anything; the copy is tried as the user nobody.
        if (!can_run_as_nobody())
            GTEST_SKIP() << "running as root but unable to drop the privileges";
        as_nobody = true;
        fs::permissions(dir_, fs::perms(0755));
    }
    // A home with no copy in it, and ~/.local/bin not in PATH.
    const fs::path home = fs::canonical(dir_) / "home";
    fs::create_directory(home);
    const std::string setup = with_home_and_path(home, "/usr/bin:/bin");
    struct Case {
        const char* what;
        fs::perms file, dir;
    } cases[] = {
        {"neither the file nor its directory writable", fs::perms(0555), fs::perms(0555)},
        {"the file writable, its directory not", fs::perms(0777), fs::perms(0555)},
        {"the directory writable, the file not", fs::perms(0555), fs::perms(0777)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path place = fs::canonical(dir_) / ("copy" + std::to_string(++n));
        fs::create_directory(place);
        fs::path copy = place / "kadrix";
        fs::copy_file(kadrix_, copy);
        const std::string before = read_whole_file(copy.string());
        fs::permissions(copy, c.file);
        fs::permissions(place, c.dir);

        RunResult r = configure(copy.string(), "2\n3\n044\n", as_nobody, setup);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "Can not open : " + copy.string() + "\n");
        // Standard error tells the way out, a copy of the user's own, and
        // what makes its name start it.
        const std::string own = "~/.local/bin/kadrix";
        EXPECT_EQ(r.err, "kadrix: " + copy.string() + ": Permission denied; to keep settings of your own, copy it: " +
                             "install -D -m 755 " + copy.string() + " " + own + ", then run " + own + " /C\n" +
                             "kadrix: ~/.local/bin is not in PATH: for kadrix to start the copy, log in again "
                             "(Debian's ~/.profile puts ~/.local/bin first once it exists) or run export "
                             "PATH=\"$HOME/.local/bin:$PATH\", then hash -r\n");
        fs::permissions(place, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(read_whole_file(copy.string()), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(place), fs::directory_iterator()), 1)
            << "a temporary file was left behind";
    }
}

/// The commands of the advice's lines: the copy (its first line, up to the
/// copy's /C) and what makes the name start the copy (its second line).
struct Advice {
    std::string copy_commands;  // "install -D -m 755 FROM TO"
    std::string path_commands;  // "export PATH=...; hash -r" or "hash -r"
};

Advice advice_in(const std::string& err)
{
    Advice a;
    const std::string lead = "; to keep settings of your own, copy it: ";
    const std::size_t at = err.find(lead);
    const std::size_t then = err.find(", then run ", at);
    if (at == std::string::npos || then == std::string::npos)
        return a;
    a.copy_commands = err.substr(at + lead.size(), then - at - lead.size());
    const std::size_t second = err.find("\nkadrix: ");
    const std::string line = second == std::string::npos ? "" : err.substr(second + 1);
    const std::size_t run = line.find(" or run ");
    const std::size_t hash = line.find("hash -r");
    if (hash == std::string::npos)
        return a;
    a.path_commands = "hash -r";
    if (run != std::string::npos && run < hash)
        a.path_commands = line.substr(run + 8, line.rfind(", then hash -r") - run - 8) + "; hash -r";
    return a;
}

// As a user meets it, in one bash: kadrix by name, its advice followed as
// written, then kadrix by name again.
TEST_F(InstallTest, TheAdviceMakesTheNameStartTheCopyWhereverPathPutsIt)
{
    if (!have_command("bash"))
        GTEST_SKIP() << "bash is not installed";
    const std::string bin = (prefix_ / "bin").string();
    struct Case {
        const char* what;
        std::string path;  // $HOME stands for the home folder
        std::string second_line;
    } cases[] = {
        {"~/.local/bin not in PATH", bin + ":/usr/bin:/bin",
         "kadrix: ~/.local/bin is not in PATH: for kadrix to start the copy, log in again (Debian's ~/.profile puts "
         "~/.local/bin first once it exists) or run export PATH=\"$HOME/.local/bin:$PATH\", then hash -r\n"},
        {"~/.local/bin after the program's folder", bin + ":$HOME/.local/bin:/usr/bin:/bin",
         "kadrix: ~/.local/bin comes after " + bin +
             " in PATH: for kadrix to start the copy, log in again (Debian's ~/.profile puts ~/.local/bin first "
             "once it exists) or run export PATH=\"$HOME/.local/bin:$PATH\", then hash -r\n"},
        {"~/.local/bin first", "$HOME/.local/bin:" + bin + ":/usr/bin:/bin",
         "kadrix: in a shell that has run " + kadrix_ + ", hash -r makes kadrix start ~/.local/bin/kadrix\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path home = fs::canonical(dir_) / ("home" + std::to_string(++n));
        bool as_nobody = false;
        if (!installed_for_another_user(home, as_nobody))
            GTEST_SKIP() << "running as root but unable to drop the privileges";
        std::string path = c.path;
        for (std::size_t at; (at = path.find("$HOME")) != std::string::npos;)
            path.replace(at, 5, home.string());
        const std::string shell = "setsid -w bash --norc --noprofile -c ";
        const std::string env = with_home_and_path(home, path);
        const std::string before = read_whole_file(kadrix_);

        RunResult r = in_dir("/bin/sh", {"-c", env + shell + shell_quoted("kadrix /C </dev/null")}, as_nobody);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "Can not open : " + kadrix_ + "\n");
        const std::string first = "kadrix: " + kadrix_ +
                                  ": Permission denied; to keep settings of your own, copy it: install -D -m 755 " +
                                  kadrix_ + " ~/.local/bin/kadrix, then run ~/.local/bin/kadrix /C\n";
        EXPECT_EQ(r.err, first + c.second_line);
        const Advice advice = advice_in(r.err);
        ASSERT_FALSE(advice.copy_commands.empty() || advice.path_commands.empty()) << r.err;

        // In one shell that has run kadrix: the copy made, kadrix still the
        // installed program until the second line is followed, then the copy.
        const std::string session = "kadrix /C </dev/null >/dev/null 2>&1; " + advice.copy_commands +
                                    " || exit 9; kadrix /C </dev/null >/dev/null 2>\"$HOME/unfollowed.err\"; " +
                                    advice.path_commands + "; printf '1\\n2\\n044\\n' | kadrix /C";
        r = in_dir("/bin/sh", {"-c", env + shell + shell_quoted(session)}, as_nobody);
        const std::string copy = (home / ".local/bin/kadrix").string();
        EXPECT_EQ(r.status, 0) << session << "\n" << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with("Changes is permanently written to " + copy + "\n")) << r.out;
        EXPECT_TRUE(contains(read_whole_file((home / "unfollowed.err").string()), kadrix_ + ": Permission denied"))
            << "before the second line is followed, kadrix is not the copy";
        EXPECT_EQ(read_whole_file(kadrix_), before);
        RunResult shown = in_dir(show_, {"--settings", copy});
        EXPECT_TRUE(contains(shown.out, "Your local code: 044\n")) << shown.out;
        fs::permissions(prefix_ / "bin", fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST_F(InstallTest, ACopyOfTheUsersOwnIsNotCopiedOver)
{
    const fs::path home = fs::canonical(dir_) / "home";
    bool as_nobody = false;
    if (!installed_for_another_user(home, as_nobody))
        GTEST_SKIP() << "running as root but unable to drop the privileges";
    const std::string setup = with_home_and_path(home, (home / ".local/bin").string() + ":/usr/bin:/bin");
    // The user's copy, configured with local code 044.
    RunResult r = in_dir(
        "/bin/sh", {"-c", setup + "install -D -m 755 " + shell_quoted(kadrix_) + " ~/.local/bin/kadrix"}, as_nobody);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string copy = (home / ".local/bin/kadrix").string();
    ASSERT_EQ(configure(copy, "\n\n044\n", as_nobody, setup).status, 0);
    const std::string configured = read_whole_file(copy);

    // The installed program's dialogue points to it, and leaves it as it is.
    r = configure(kadrix_, "3\n", as_nobody, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Can not open : " + kadrix_ + "\n");
    EXPECT_EQ(r.err, "kadrix: " + kadrix_ +
                         ": Permission denied; your own copy is ~/.local/bin/kadrix: run ~/.local/bin/kadrix /C to "
                         "change its settings, rather than copying over it\n"
                         "kadrix: in a shell that has run " +
                         kadrix_ + ", hash -r makes kadrix start ~/.local/bin/kadrix\n");
    EXPECT_EQ(read_whole_file(copy), configured);

    // Its /C, run as the advice says, keeps what it holds and asks the rest.
    r = in_dir("/bin/sh", {"-c", setup + "printf '\\n2\\n' | setsid -w ~/.local/bin/kadrix /C"}, as_nobody);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Your local code [044] : ")) << r.out;
    EXPECT_TRUE(contains(r.err, "kadrix: stored: local prefix 1, long-distance prefix 2, local code 044, ")) << r.err;

    // A copy the user cannot write, run itself, has nothing else to offer.
    fs::permissions(copy, fs::perms(0555));
    if (as_nobody)
        fs::permissions(copy.substr(0, copy.rfind('/')), fs::perms(0555));
    r = configure(copy, "", as_nobody, setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kadrix: " + copy + ": Permission denied\n");
    fs::permissions(copy.substr(0, copy.rfind('/')), fs::perms(0755));
}

}  // namespace
}  // namespace kadrix::e2e
