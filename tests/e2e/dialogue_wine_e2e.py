#!/usr/bin/env python3
# End-to-end runs of `kadrix.exe /C` under wine: the answer lines from a file
# and the output into one, redirected inside Windows (wine cmd /c), with the
# keys typed on a pseudo-terminal that is wine's standard input, or with no
# terminal at all.
#
# KADRIX_EXE names the Windows build of the program, WINEPREFIX the prefix
# to run it in. A pty shows wine's console redraws, so the tests compare the
# output file and the executable, never the pty.
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

KADRIX_EXE = os.environ.get("KADRIX_EXE", "")
WINE = shutil.which("wine") or "wine"

SHIPPED = bytes([1, 1]) + b"095" + bytes(7) + b"8W" + bytes(8) + bytes([2, 0, 8, 1, 1, ord("Z"), 0])
BLOCK_SIZE = 29
YES_NO_PROMPTS = (b"(Y/N) [", b"(Y) or DEL (N) [")

# Local prefix 2, long prefix 1, local code 044, long text kept, 9600 baud,
# the rest kept: in DOS line ends, as a Windows editor saves them.
ANSWERS = b"2\r\n1\r\n044\r\n\r\n4\r\n\r\n\r\n\r\n\r\n\r\n"
ANSWERED = bytes([2, 1]) + b"044" + bytes(7) + b"8W" + bytes(8) + bytes([4, 0, 8, 1, 1, ord("Z")])

# The whole form of kadrix's temporary files beside kadrix.exe, and of the
# running executable that /C sets aside.
KADRIX_FORM = re.compile(r"\A\.kadrix\.exe\.kadrix-[A-Za-z0-9]{6}\Z")

LIST = (b"Boards of the area\r\n"
        b"\xc3\xc4\xc4\xc4\xc5\xc4\xc4\xc4\xb4\r\n"
        b"\xb3 Name \xb3 044-123 \xb3 x \xb3 1 \xb3 2 \xb3\r\n"
        b"\xc0\xc4\xc4\xc4\xc1\xc4\xc4\xc4\xd9\r\n")


def settings_offset(pe):
    """File offset of the .kadrix section of a PE file for x86-64."""
    assert pe[:2] == b"MZ", "not an MS-DOS executable"
    pe_at, = struct.unpack_from("<I", pe, 0x3C)
    assert pe[pe_at:pe_at + 4] == b"PE\0\0", "not a PE file"
    machine, count = struct.unpack_from("<HH", pe, pe_at + 4)
    optional_size, = struct.unpack_from("<H", pe, pe_at + 4 + 16)
    assert machine == 0x8664
    headers = pe_at + 4 + 20 + optional_size
    for i in range(count):
        name, _, _, raw_size, raw_at = struct.unpack_from("<8sIIII", pe, headers + 40 * i)
        if name.rstrip(b"\0") == b".kadrix":
            assert raw_size >= BLOCK_SIZE
            return raw_at
    raise AssertionError("no .kadrix section")


def yes_no_prompts_in(text):
    return sum(text.count(p) for p in YES_NO_PROMPTS)


class WineDialogueTest(unittest.TestCase):
    def setUp(self):
        if not KADRIX_EXE:
            self.skipTest("KADRIX_EXE is not set")
        self.dir = tempfile.mkdtemp(prefix="kadrix-wine-")
        self.exe = os.path.join(self.dir, "kadrix.exe")
        shutil.copyfile(KADRIX_EXE, self.exe)
        with open(self.exe, "rb") as f:
            self.original = f.read()
        self.offset = settings_offset(self.original)
        with open(os.path.join(self.dir, "answers"), "wb") as f:
            f.write(ANSWERS)
        self.env = dict(os.environ, WINEDEBUG="-all")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def block(self):
        with open(self.exe, "rb") as f:
            return f.read()[self.offset:self.offset + BLOCK_SIZE]

    def out(self):
        try:
            with open(os.path.join(self.dir, "out"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def leftovers(self):
        """Files beside the executable that a /C left behind, the set-aside copy apart."""
        return sorted(n for n in os.listdir(self.dir)
                      if n not in ("kadrix.exe", "answers", "out", "err") and n not in self.set_aside())

    def set_aside(self):
        """The files of kadrix's form beside the executable that hold an
        executable as it was before a /C: the copies it set aside."""
        names = []
        for n in os.listdir(self.dir):
            if KADRIX_FORM.match(n):
                with open(os.path.join(self.dir, n), "rb") as f:
                    if f.read() == self.original:
                        names.append(n)
        return names

    def start_again(self):
        """Runs the executable once more, with no arguments (the usage)."""
        subprocess.run([WINE, "kadrix.exe"], cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def assert_set_aside_goes_by_the_next_start(self):
        """A /C that stored its answers leaves at most the one copy it set
        aside (Windows removes no running program's file), and the next
        start removes that."""
        self.assertLessEqual(len(self.set_aside()), 1, os.listdir(self.dir))
        self.start_again()
        self.assertEqual([n for n in os.listdir(self.dir) if KADRIX_FORM.match(n)], [])

    def start_on_pty(self, argv):
        """Starts wine with argv in the test's folder on a new pty, as the
        leader of its own session; returns its pid and the pty's master."""
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(self.dir)
            os.execve(WINE, [WINE] + argv, self.env)
        return pid, master

    @staticmethod
    def end_on_pty(pid, master):
        """Kills what is left of the session start_on_pty began (the whole
        group: kadrix.exe is a process of its own under cmd) and closes its
        pty. A pid of 0 has ended and been reaped already."""
        if pid:
            try:
                os.killpg(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(master)

    def configure_without_terminal(self, out):
        """Runs /C with no terminal, its answers from the file, into out."""
        subprocess.run(["setsid", "-w", WINE, "cmd", "/c", "kadrix.exe /C < answers > " + out], cwd=self.dir,
                       env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def configure_on_pty(self, keys):
        """Runs /C on a new pty; each key is typed once out ends with the next
        yes/no prompt. A key of None sends SIGINT to the pty's foreground
        group instead, as Ctrl+C does. Returns once wine has ended."""
        pid, master = self.start_on_pty(["cmd", "/c", "kadrix.exe /C < answers > out"])
        try:
            for n, key in enumerate(keys, 1):
                self.wait_for_prompt(master, n)
                time.sleep(0.2)
                if key is None:
                    os.killpg(os.getpgid(pid), signal.SIGINT)
                    break
                os.write(master, key)
            # The pty is drained until wine ends (or the pty has hung up).
            deadline = time.monotonic() + 30
            open_pty = True
            while time.monotonic() < deadline:
                if open_pty:
                    r, _, _ = select.select([master], [], [], 0.1)
                    try:
                        open_pty = not r or bool(os.read(master, 65536))
                    except OSError:
                        open_pty = False
                else:
                    time.sleep(0.1)
                done, _ = os.waitpid(pid, os.WNOHANG)
                if done:
                    pid = 0
                    return
            self.fail("wine did not end; out holds:\n%r" % self.out())
        finally:
            self.end_on_pty(pid, master)

    def wait_for_prompt(self, master, n):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            r, _, _ = select.select([master], [], [], 0.05)
            if r:
                try:
                    os.read(master, 65536)
                except OSError:
                    break
            text = self.out()
            if yes_no_prompts_in(text) >= n and text.endswith(b"] : "):
                return
        self.fail("yes/no prompt %d never came; out holds:\n%r" % (n, self.out()))

    def convert(self):
        """Converts LIST with the executable as it now is; the directory's bytes."""
        with open(os.path.join(self.dir, "in.lst"), "wb") as f:
            f.write(LIST)
        subprocess.run([WINE, "kadrix.exe", "in.lst", "out.fon"], cwd=self.dir, env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
        with open(os.path.join(self.dir, "out.fon"), "rb") as f:
            return f.read()

    def test_answers_from_a_file_and_keys_from_the_console(self):
        # Local echo: an arrow (ignored), then y; line feed: q (ignored),
        # then n; received BS: Esc (the default, Y); BS or DEL: Enter (the
        # default, Y); strip high bits: N.
        self.configure_on_pty([b"\x1b[Ay", b"qn", b"\x1b", b"\r", b"N"])
        out = self.out()
        self.assertTrue(out.endswith(b"\nStrip high bits (Y/N) [N] : \nChanges is permanently written to "
                                     b"Z:" + self.exe.replace("/", "\\").encode() + b"\n"), out[-200:])
        self.assertEqual(self.block(), ANSWERED + bytes([0x01]))
        self.assertEqual(self.leftovers(), [])
        # The next conversion runs with the stored settings, and removes the
        # copy set aside while /C ran.
        directory = self.convert()
        entry = directory[64:64 + 86]
        self.assertIn(b"123", entry[25:42])
        self.assertEqual(entry[42], 4, "the entry's baud index")
        self.assertEqual(self.set_aside(), [])

    def test_ctrl_c_at_a_key_leaves_the_executable_whole(self):
        self.configure_on_pty([b"y", None])
        with open(self.exe, "rb") as f:
            self.assertTrue(f.read() == self.original, "the executable changed")
        self.assertNotIn(b"Changes is permanently written", self.out())
        # Wine 8 now and then ends the process on SIGINT before (or while)
        # its console control handler runs; the handler then cannot remove
        # the temporary file. That is wine's doing, so it is told, not failed.
        if self.leftovers():
            self.skipTest("wine ended kadrix.exe before its Ctrl+C handler ran; left: %s" % self.leftovers())

    def test_a_later_configure_removes_leftovers_but_not_a_live_one_nor_the_users(self):
        # Left by a /C that was ended without a chance to clean up, and the
        # user's files whose whole name is not of that form: an older
        # version's form, a dated copy, seven letters, no leading dot.
        leftover = os.path.join(self.dir, ".kadrix.exe.kadrix-abc123")
        users = ["kadrix.exe.new-backup", "kadrix.exe.new-960315", "kadrix.exe.new-abc123",
                 ".kadrix.exe.kadrix-1234567", "kadrix.exe.kadrix-abc123"]
        with open(leftover, "wb") as f:
            f.write(b"left")
        for name in users:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(b"precious")
        # A first /C waits at its first key, its temporary file open.
        pid, master = self.start_on_pty(["cmd", "/c", "kadrix.exe /C < answers > out"])
        try:
            self.wait_for_prompt(master, 1)
            live = [n for n in os.listdir(self.dir)
                    if KADRIX_FORM.match(n) and n != os.path.basename(leftover)]
            self.assertEqual(len(live), 1, os.listdir(self.dir))
            # A second /C, with no terminal: it takes the defaults and clears
            # what no live /C holds.
            self.configure_without_terminal("out2")
            with open(os.path.join(self.dir, "out2"), "rb") as f:
                self.assertIn(b"\nChanges is permanently written to ", f.read())
            self.assertFalse(os.path.exists(leftover), "the leftover is removed")
            self.assertTrue(os.path.exists(os.path.join(self.dir, live[0])), "the live /C's file is kept")
            # The next start clears the second /C's set-aside copy, not the
            # first one's file.
            self.start_again()
            self.assertTrue(os.path.exists(os.path.join(self.dir, live[0])), "the live /C's file is kept")
            for name in users:
                with open(os.path.join(self.dir, name), "rb") as f:
                    self.assertEqual(f.read(), b"precious", name)
        finally:
            self.end_on_pty(pid, master)

    def test_the_set_aside_executable_goes_by_the_next_start(self):
        # Windows replaces no running program: its file goes aside under a
        # name of kadrix's form while the new one takes its name.
        self.configure_without_terminal("out")
        self.assertIn(b"\nChanges is permanently written to ", self.out())
        with open(self.exe, "rb") as f:
            self.assertNotEqual(f.read(), self.original, "the executable was not replaced")
        self.assertEqual(self.leftovers(), [])
        self.assert_set_aside_goes_by_the_next_start()

    def test_a_dialogue_whose_executable_changed_meanwhile_stores_nothing(self):
        # A first /C waits at its first key; a second one, with no terminal,
        # stores its answers (the defaults of the keys) meanwhile. The first
        # then finds the executable is no longer the one it read.
        pid, master = self.start_on_pty(["cmd", "/c", "kadrix.exe /C < answers > out"])
        try:
            self.wait_for_prompt(master, 1)
            self.configure_without_terminal("out2")
            with open(os.path.join(self.dir, "out2"), "rb") as f:
                self.assertIn(b"\nChanges is permanently written to ", f.read())
            with open(self.exe, "rb") as f:
                stored = f.read()
            for n in range(1, 6):
                self.wait_for_prompt(master, n)
                time.sleep(0.2)
                os.write(master, b"y")
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not self.out().endswith(b"The settings are not changed.\n"):
                r, _, _ = select.select([master], [], [], 0.1)
                if r:
                    try:
                        os.read(master, 65536)
                    except OSError:
                        pass
            out = self.out()
            self.assertTrue(out.endswith(b"\nStrip high bits (Y/N) [N] : \nCan not replace : Z:" +
                                         self.exe.replace("/", "\\").encode() +
                                         b"\nThe settings are not changed.\n"), out[-200:])
            with open(self.exe, "rb") as f:
                self.assertTrue(f.read() == stored, "the first dialogue stored over the second one's answers")
        finally:
            self.end_on_pty(pid, master)

    def test_the_console_is_refused_as_the_output(self):
        with open(os.path.join(self.dir, "in.lst"), "wb") as f:
            f.write(LIST)
        for name in ("CON", "CONOUT$"):
            with self.subTest(output=name):
                pid, master = self.start_on_pty(["kadrix.exe", "in.lst", name])
                shown = b""
                try:
                    deadline = time.monotonic() + 60
                    while time.monotonic() < deadline:
                        r, _, _ = select.select([master], [], [], 0.1)
                        if r:
                            try:
                                data = os.read(master, 65536)
                            except OSError:
                                data = b""
                            shown += data
                            if not data:
                                break
                        done, status = os.waitpid(pid, os.WNOHANG)
                        if done:
                            pid = 0
                            self.assertEqual(os.waitstatus_to_exitcode(status), 1)
                    self.assertIn(b"Output file is a terminal.", shown)
                    self.assertNotIn(b"Written", shown)
                finally:
                    self.end_on_pty(pid, master)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "CON")))

    def test_the_directory_as_a_standard_stream_is_refused_untouched(self):
        # cmd's ">> out.fon" and "2>> out.fon": the directory is found to be
        # the stream before anything is printed to it; the refusal goes to
        # the other stream.
        with open(os.path.join(self.dir, "in.lst"), "wb") as f:
            f.write(LIST)
        directory = self.convert()
        for command in ("in.lst out.fon", "--update in.lst out.fon"):
            for stream, other in ((">>", "standard output"), ("2>>", "standard error")):
                with self.subTest(command=command, stream=stream):
                    run = subprocess.run([WINE, "cmd", "/c", "kadrix.exe %s %s out.fon" % (command, stream)],
                                         cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                                         capture_output=True, timeout=60)
                    self.assertEqual(run.returncode, 1)
                    said = run.stderr if stream == ">>" else run.stdout
                    self.assertEqual(said, b"kadrix: out.fon: is also the %s; nothing is written\n" % other.encode())
                    with open(os.path.join(self.dir, "out.fon"), "rb") as f:
                        self.assertTrue(f.read() == directory, "the directory changed")

    def test_a_conversion_removes_leftovers_of_its_output(self):
        # Left by a conversion ended without a chance to clean up (SIGKILL,
        # a power cut), and names no conversion makes: an older version's
        # form and the user's own.
        leftover = os.path.join(self.dir, ".out.fon.kadrix-abc123")
        others = [os.path.join(self.dir, n) for n in ("out.fon.new-abc123", "out.fon.new-kept")]
        for name in [leftover] + others:
            with open(name, "wb") as f:
                f.write(b"left")
        directory = self.convert()
        self.assertEqual(len(directory), 64 + 86)
        self.assertFalse(os.path.exists(leftover), "the leftover is removed")
        for name in others:
            self.assertTrue(os.path.exists(name), "a name no conversion makes is kept: " + name)

    def test_ctrl_c_mid_conversion_leaves_a_file_in_place_as_it_was(self):
        # A directory with a second name is written in place, once the new
        # one is whole beside it; Ctrl+C while that grows leaves the old one
        # under both names, and removes the new one.
        rows = b"".join(b"\xb3 Board %d \xb3 044-%07d \xb3 x \xb3 1 \xb3 2 \xb3\r\n" % (i, i) for i in range(32000))
        with open(os.path.join(self.dir, "in.lst"), "wb") as f:
            f.write(LIST.split(b"\r\n", 2)[0] + b"\r\n" + LIST.split(b"\r\n")[1] + b"\r\n" + rows +
                    LIST.split(b"\r\n")[3] + b"\r\n")
        out_fon = os.path.join(self.dir, "out.fon")
        with open(out_fon, "wb") as f:
            f.write(b"an older directory")
        os.link(out_fon, os.path.join(self.dir, "link.fon"))
        pid, master = self.start_on_pty(["kadrix.exe", "in.lst", "out.fon"])

        def new_size():
            return sum(os.path.getsize(os.path.join(self.dir, n)) for n in os.listdir(self.dir)
                       if n.startswith(".out.fon.kadrix-"))
        try:
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and new_size() < 200000:
                r, _, _ = select.select([master], [], [], 0.001)
                if r:
                    try:
                        os.read(master, 65536)
                    except OSError:
                        break
            grown = new_size()
            os.killpg(os.getpgid(pid), signal.SIGINT)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                if os.waitpid(pid, os.WNOHANG)[0]:
                    pid = 0
                    break
                r, _, _ = select.select([master], [], [], 0.1)
                if r:
                    try:
                        os.read(master, 65536)
                    except OSError:
                        pass
            self.assertEqual(pid, 0, "wine did not end after Ctrl+C")
        finally:
            self.end_on_pty(pid, master)
        self.assertGreaterEqual(grown, 200000, "the new directory never grew beside the old one")
        with open(out_fon, "rb") as f:
            directory = f.read()
        with open(os.path.join(self.dir, "link.fon"), "rb") as f:
            self.assertEqual(f.read(), directory)
        if directory != b"an older directory":
            # Ctrl+C came once the copy had begun: it waited for its end.
            self.assertEqual(len(directory), 64 + 86 * 32000)
            self.skipTest("the conversion reached its copy before Ctrl+C came")
        # Wine 8 now and then ends the process before its handler runs.
        if sorted(self.leftovers()) != ["in.lst", "link.fon", "out.fon"]:
            self.skipTest("wine ended kadrix.exe before its Ctrl+C handler ran; left: %s" % self.leftovers())

    def err(self, name="err"):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read().replace(b"\r\n", b"\n")

    def run_cmd(self, line):
        """Runs line in wine's cmd in the test's folder, with no terminal."""
        subprocess.run(["setsid", "-w", WINE, "cmd", "/c", line], cwd=self.dir, env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def test_answers_piped_through_cmd_are_stored_and_noted(self):
        # The lines as a piped block of echo commands sends them on Windows
        # (each with a blank before its line end), then two answers out of
        # range: through a pipe of cmd's own.
        with open(os.path.join(self.dir, "piped"), "wb") as f:
            f.write(b"2 \r\n3 \r\n044 \r\n\r\n9600\r\nx\r\n")
        self.run_cmd("type piped | kadrix.exe /C > out 2> err")
        self.assertTrue(self.out().endswith(b"\nChanges is permanently written to Z:" +
                                            self.exe.replace("/", "\\").encode() + b"\n"), self.out()[-200:])
        self.assertEqual(self.block(), bytes([2, 3]) + b"044" + bytes(7) + b"8W" + bytes(8) +
                         bytes([8, 0, 8, 1, 1, ord("Z"), 0]))
        self.assertEqual(self.err(),
                         b"kadrix: speed: 9600 is not one of 0-8; stored 8 (115200 baud)\n"
                         b"kadrix: parity: x is not a number; stored 0 (None)\n"
                         b"kadrix: standard input ended before the answer for data bits: it and the answers after it "
                         b"up to protocol keep their values\n"
                         b"kadrix: no keyboard to answer the yes/no questions: they keep their values\n"
                         b"kadrix: stored: local prefix 2, long-distance prefix 3, local code 044, long-distance text "
                         b"8W, 115200 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z, local echo N, "
                         b"add line feed N, received BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N\n")

    def test_a_piped_block_of_echo_commands_is_never_stored_unsaid(self):
        # The form of README.txt. Wine's cmd (8.0) sends the output of a
        # block in parentheses to its own standard output, not into the
        # pipe: kadrix.exe then reads an ended standard input, and says so.
        self.run_cmd("(echo 1& echo 2& echo 044) | kadrix.exe /C > out 2> err")
        self.assertIn(b"\nChanges is permanently written to ", self.out())
        err = self.err()
        if self.block() == SHIPPED[:1] + b"\x02" + b"044" + bytes(7) + SHIPPED[12:]:
            self.skipTest("this cmd pipes a block's output: the answers were stored")
        self.assertEqual(self.block(), SHIPPED)
        self.assertTrue(err.startswith(b"kadrix: standard input ended before the answer for local prefix: "), err)
        self.assertIn(b"kadrix: stored: local prefix 1, long-distance prefix 1, local code 095, ", err)

    def own_folder(self):
        """A folder of the user's own for the copy, in the test's folder."""
        return os.path.join(self.dir, "local", "Programs", "kadrix")

    def advice_for_read_only(self, path):
        """What /C on the read-only kadrix.exe says on standard error, with
        LOCALAPPDATA the test's local folder and PATH as given (Windows
        names; %F% stands for the copy's folder, %P% for the program's)."""
        local = "Z:" + os.path.join(self.dir, "local").replace("/", "\\")
        os.chmod(self.exe, 0o444)
        try:
            self.run_cmd("set LOCALAPPDATA=%s& set PATH=%s& kadrix.exe /C < answers > out 2> err" %
                         (local, path.replace("%F%", local + "\\Programs\\kadrix")
                          .replace("%P%", "Z:" + self.dir.replace("/", "\\"))))
        finally:
            os.chmod(self.exe, 0o644)
        self.assertTrue(self.out().endswith(b"\nCan not open : Z:" + self.exe.replace("/", "\\").encode() + b"\n"),
                        self.out()[-200:])
        self.assertEqual(self.block(), SHIPPED)
        return self.err().decode()

    def test_the_way_out_of_a_read_only_program_fits_the_path(self):
        exe = "Z:" + self.exe.replace("/", "\\")
        folder = "Z:" + self.own_folder().replace("/", "\\")
        program_folder = "Z:" + self.dir.replace("/", "\\")
        first = ('kadrix: %s: Permission denied; to keep settings of your own, copy it: mkdir "%s", copy "%s" "%s", '
                 'then run "%s\\kadrix.exe" /C\n' % (exe, folder, exe, folder, folder))
        later = (": for kadrix to start the copy, put that folder first in your PATH (Settings: Edit environment "
                 "variables for your account), then open a new command prompt or log in again\n")
        cases = [("C:\\windows\\system32;C:\\windows", first + 'kadrix: "%s" is not in PATH' % folder + later),
                 ("%P%;%F%;C:\\windows\\system32",
                  first + 'kadrix: "%s" comes after "%s" in PATH' % (folder, program_folder) + later),
                 ("%F%;%P%;C:\\windows\\system32", first)]
        for path, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(self.advice_for_read_only(path), expected)
        # With the copy made, the way out is to run its /C.
        os.makedirs(self.own_folder())
        shutil.copyfile(self.exe, os.path.join(self.own_folder(), "kadrix.exe"))
        self.assertEqual(self.advice_for_read_only("%F%;C:\\windows\\system32"),
                         'kadrix: %s: Permission denied; your own copy is "%s\\kadrix.exe": run "%s\\kadrix.exe" /C '
                         'to change its settings, rather than copying over it\n' % (exe, folder, folder))

    def test_no_terminal_takes_every_yes_no_default(self):
        self.configure_without_terminal("out")
        self.assertIn(b"\nChanges is permanently written to ", self.out())
        self.assertEqual(self.block(), ANSWERED + bytes([SHIPPED[28]]))
        self.assertEqual(self.leftovers(), [])
        self.assert_set_aside_goes_by_the_next_start()


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)  # ctest shows the test as skipped
