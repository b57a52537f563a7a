#!/usr/bin/env python3
# End-to-end runs of `kadrix /C` on a copy of the real binary, driven through
# a pseudo-terminal of their own, by redirected standard input, or both.
#
# KADRIX names the binary; KADRIX_STEPPED, when set, a build of it that takes
# a step of its own ("kill" or "fail", its first argument) between writing its
# new file and the rename; KADRIX_SETTINGS_SECTION the name of the section
# that holds its settings block.
import fcntl
import os
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

KADRIX = os.environ.get("KADRIX", "")
KADRIX_STEPPED = os.environ.get("KADRIX_STEPPED", "")
SETTINGS_SECTION = os.environ.get("KADRIX_SETTINGS_SECTION", "").encode()

SHIPPED = bytes([1, 1]) + b"095" + bytes(7) + b"8W" + bytes(8) + bytes([2, 0, 8, 1, 1, ord("Z"), 0])
BLOCK_SIZE = 29
CLOSING = b"\nChanges is permanently written to %s\n"
# What standard error gets after the closing message: the values now stored.
STORED_SHIPPED = (b"kadrix: stored: local prefix 1, long-distance prefix 1, local code 095, long-distance text 8W, "
                  b"2400 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z, local echo N, "
                  b"add line feed N, received BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N\n")
NO_KEYBOARD = b"kadrix: no keyboard to answer the yes/no questions: they keep their values\n"
ENDED_AT = (b"kadrix: standard input ended before the answer for %s: it and the answers after it up to protocol "
            b"keep their values\n")

PROMPTS = [
    b"Telix prefix for local calls (1-4) [%d]: ",
    b"Telix prefix for long calls (1-4) [%d]: ",
    b"Your local code [%s] : ",
    b"Phone prefix for long calls [%s] : ",
]

SPEED_MENU = (b"Your modem speed :\n0 - 300    baud\n1 - 1200   baud\n2 - 2400   baud\n3 - 4800\t baud\n"
              b"4 - 9600   baud\n5 - 19200  baud\n6 - 38400  baud\n7 - 57600  baud\n8 - 115200 baud\n\n")
PARITY_MENU = b"Parity :\n0 - None\n1 - Even\n2 - Odd\n3 - Mark\n4 - Space\n\n"
TERMINAL_MENU = b"Terminal emulation:\n0 - TTY\n1 - ANSI-BBS\n2 - VT102\n3 - VT52\n4 - AVATAR\n5 - ANSI\n\n"

# A list of one phone row and one long-distance row, as bytes of the DOS code page.
LIST = (b"Boards of the area\r\n"
        b"\xc3\xc4\xc4\xc4\xc5\xc4\xc4\xc4\xb4\r\n"
        b"\xb3 Name \xb3 044-123 \xb3 x \xb3 1 \xb3 2 \xb3\r\n"
        b"\xb3 Far \xb3 812-555 \xb3 x \xb3 3 \xb3 4 \xb3\r\n"
        b"\xc0\xc4\xc4\xc4\xc1\xc4\xc4\xc4\xd9\r\n")


def settings_offset(elf):
    """File offset of the settings section of a 64-bit little-endian ELF file."""
    assert SETTINGS_SECTION, "KADRIX_SETTINGS_SECTION is not set"
    assert elf[:4] == b"\x7fELF" and elf[4] == 2 and elf[5] == 1, "not a 64-bit little-endian ELF file"
    shoff, = struct.unpack_from("<Q", elf, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", elf, 0x3A)

    def section(i):
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", elf, shoff + i * shentsize)
        return name, offset, size

    _, names_at, names_size = section(shstrndx)
    names = elf[names_at:names_at + names_size]
    for i in range(shnum):
        name, offset, size = section(i)
        if names[name:names.index(b"\0", name)] == SETTINGS_SECTION:
            assert size >= BLOCK_SIZE
            return offset
    raise AssertionError("no %s section" % SETTINGS_SECTION.decode())


def hexdiff(a, b):
    lines = []
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            lines.append("  %#x: %02x -> %02x" % (i, a[i], b[i]))
            if len(lines) > 40:
                break
    if len(a) != len(b):
        lines.append("  sizes %d -> %d" % (len(a), len(b)))
    return "\n".join(lines)


class Pty:
    """The program run on a new pseudo-terminal that is its controlling terminal."""

    def __init__(self, argv, cwd, stdin=None, env=None, stdout=None, pass_fds=()):
        self.master, self.slave = os.openpty()
        self.initial_mode = termios.tcgetattr(self.slave)

        def take_terminal():
            fcntl.ioctl(2, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=self.slave if stdin is None else stdin,
                                     stdout=self.slave if stdout is None else stdout, stderr=self.slave,
                                     start_new_session=True, preexec_fn=take_terminal, env=env, pass_fds=pass_fds)
        self.out = b""
        self.pos = 0

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)

    def mode(self):
        return termios.tcgetattr(self.slave)

    def screen(self):
        return self.out.replace(b"\r\n", b"\n")

    def _read(self, timeout):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        self.out += data
        return bool(data)

    def expect(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            i = self.screen().find(text, self.pos)
            if i >= 0:
                self.pos = i + len(text)
                return
            if time.monotonic() > deadline:
                raise AssertionError("screen never showed %r; it shows:\n%r" % (text, self.screen()))
            self._read(0.05)

    def quiet_for(self, seconds):
        """True when nothing more is printed for that long."""
        deadline = time.monotonic() + seconds
        before = len(self.out)
        while time.monotonic() < deadline:
            self._read(0.05)
        return len(self.out) == before

    def send(self, data):
        os.write(self.master, data)

    def wait(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < deadline:
            self._read(0.05)
        while self._read(0.05):
            pass
        if self.proc.poll() is None:
            raise AssertionError("the program did not end; screen:\n%r" % self.screen())
        return self.proc.returncode


def job_shell(mode, events_fd, commands_fd, argv):
    """A job-control shell of one job, run as the session leader of a terminal
    (its standard input). It starts argv in a process group of its own: in the
    foreground ("fg"), or in the background with SIGTTIN and SIGTTOU ignored
    ("bg"), where a read of the terminal fails with EIO. It writes what becomes of the job to
    events_fd ("stopped N", "continued", "exit N", "signal N") and continues a
    stopped job in the foreground for each line "fg" read from commands_fd."""
    tty = 0
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # a shell may take the terminal back from the background
    commands = os.fdopen(commands_fd, "r")

    def report(text):
        os.write(events_fd, text.encode() + b"\n")

    go_r, go_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.setpgid(0, 0)
            os.close(go_w)
            os.read(go_r, 1)  # until the shell has given the terminal
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            if mode == "bg":
                signal.signal(signal.SIGTTIN, signal.SIG_IGN)
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # it may set the terminal's mode
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.setpgid(pid, pid)
    if mode == "fg":
        os.tcsetpgrp(tty, pid)
    report("started %d" % pid)
    os.write(go_w, b"g")
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            os.tcsetpgrp(tty, os.getpgrp())
            report("stopped %d" % os.WSTOPSIG(status))
            if commands.readline().strip() != "fg":
                os.killpg(pid, signal.SIGKILL)
                continue
            os.tcsetpgrp(tty, pid)
            os.killpg(pid, signal.SIGCONT)
            report("continued")
        elif os.WIFEXITED(status):
            report("exit %d" % os.WEXITSTATUS(status))
            return 0
        else:
            report("signal %d" % os.WTERMSIG(status))
            return 0


class JobShell(Pty):
    """The program run as a job of job_shell on a new pseudo-terminal."""

    def __init__(self, mode, argv, cwd):
        events_r, events_w = os.pipe()
        commands_r, commands_w = os.pipe()
        self.events = os.fdopen(events_r, "r")
        self.commands = os.fdopen(commands_w, "w")
        super().__init__([sys.executable, os.path.abspath(__file__), "--job-shell", mode, str(events_w),
                          str(commands_r)] + argv, cwd, pass_fds=(events_w, commands_r))
        os.close(events_w)
        os.close(commands_r)
        started = self.event().split()
        assert started[0] == "started", started
        self.job = int(started[1])

    def event(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            r, _, _ = select.select([self.events], [], [], 0.05)
            if r:
                return self.events.readline().strip()
            if time.monotonic() > deadline:
                raise AssertionError("the job shell reported nothing; screen:\n%r" % self.screen())
            self._read(0.01)

    def fg(self):
        self.commands.write("fg\n")
        self.commands.flush()

    def close(self):
        try:
            os.killpg(self.job, signal.SIGKILL)
        except OSError:
            pass  # it has ended
        super().close()
        self.events.close()
        self.commands.close()


class DialogueTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(KADRIX and os.path.isfile(KADRIX), "KADRIX must name the binary")
        self.dir = tempfile.mkdtemp(prefix="kadrix-e2e-")
        self.addCleanup(self.remove_dir)  # also when the rest of setUp fails
        self.exe = os.path.join(self.dir, "kadrix")
        shutil.copyfile(KADRIX, self.exe)
        os.chmod(self.exe, 0o755)
        with open(self.exe, "rb") as f:
            self.original = f.read()
        self.offset = settings_offset(self.original)
        self.assertEqual(self.original[self.offset:self.offset + BLOCK_SIZE], SHIPPED)

    def remove_dir(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        os.chmod(self.dir, 0o755)
        shutil.rmtree(self.dir)

    # --- helpers -----------------------------------------------------------

    def exe_bytes(self):
        with open(self.exe, "rb") as f:
            return f.read()

    def assert_block(self, block):
        now = self.exe_bytes()
        expected = self.original[:self.offset] + block + self.original[self.offset + BLOCK_SIZE:]
        self.assertTrue(now == expected, "executable differs from what was expected:\n" + hexdiff(expected, now))

    def assert_unchanged(self):
        self.assert_block(SHIPPED)
        self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix"], "nothing may be left beside the executable")
        self.assertEqual(stat.S_IMODE(os.stat(self.exe).st_mode), 0o755)

    def assert_runnable(self):
        r = subprocess.run([self.exe], stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n", r.stdout)

    def piped_run(self, answers, exe=None, env=None, prefix=(), preexec_fn=None, step=None):
        """A run with no controlling terminal at all, answers on standard input;
        step, the stepped build's KADRIX_STEP."""
        if step is not None:
            env = dict(env if env is not None else os.environ, KADRIX_STEP=step)
        return subprocess.run(list(prefix) + [exe or self.exe, "/C"], input=answers,
                              capture_output=True, start_new_session=True, timeout=20, env=env,
                              preexec_fn=preexec_fn)

    def convert(self, exe):
        lst = os.path.join(self.dir, "list.txt")
        out = os.path.join(self.dir, "out.fon")
        with open(lst, "wb") as f:
            f.write(LIST)
        r = subprocess.run([exe, lst, out], capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0, r.stdout)
        with open(out, "rb") as f:
            data = f.read()
        os.unlink(lst)
        os.unlink(out)
        self.assertEqual(len(data), 64 + 2 * 86)
        entries = []
        for i in range(2):
            e = data[64 + 86 * i:64 + 86 * (i + 1)]
            entries.append({"name": e[0:25].rstrip(b"\0"), "number": e[25:42].rstrip(b"\0"),
                            "line": tuple(e[42:46]), "terminal": e[66], "protocol": e[67],
                            "toggles": e[68], "prefix": e[71]})
        return entries

    # --- through the terminal ---------------------------------------------

    def test_every_answer_through_the_terminal(self):
        t = Pty([self.exe, "/C"], self.dir)
        try:
            for prompt, answer in [(PROMPTS[0] % 1, b"2"), (PROMPTS[1] % 1, b"3"), (PROMPTS[2] % b"095", b"(044)"),
                                   (PROMPTS[3] % b"8W", b""), (b"Select (0-8) [2] : ", b"5"),
                                   (b"Select (0-4) [0] : ", b"1"), (b"Data bits (7,8) [8] : ", b"7"),
                                   (b"Stop bits (1,2) [1] : ", b"2"), (b"Select (0-5) [1] : ", b"3"),
                                   (b"Default protocol [Z] : ", b"x")]:
                t.expect(prompt)
                t.send(answer + b"\r")
            t.expect(b"Local echo (Y/N) [N] : ")
            self.assertFalse(t.mode()[3] & termios.ICANON, "a key is read with the terminal out of line mode")
            t.send(b"\x1b[A")  # up arrow: ignored, not an Esc
            self.assertTrue(t.quiet_for(0.5), "an arrow key must print nothing and answer nothing")
            t.send(b"y")
            t.expect(b"\nAdd line feed (Y/N) [N] : ")
            t.send(b"\x1b")  # a lone Esc takes the default
            t.expect(b"\nReceived BS (Y/N) [Y] : ")
            t.send(b"a")
            t.send(b"\n")  # Ctrl+J is not Enter
            self.assertTrue(t.quiet_for(0.4))
            t.send(b"n")
            t.expect(b"\nOn BS send BS (Y) or DEL (N) [Y] : ")
            t.send(b"\r")
            t.expect(b"\nStrip high bits (Y/N) [N] : ")
            t.send(b"Y")
            self.assertEqual(t.wait(), 0)
            self.assertEqual(t.mode(), t.initial_mode)
        finally:
            t.close()

        screen = t.screen()
        self.assertTrue(screen.startswith(b"Orvane to Telix Directory Convertor v1.0\n"), screen)
        dialogue = (PROMPTS[0] % 1 + b"2\n" + PROMPTS[1] % 1 + b"3\n" + PROMPTS[2] % b"095" + b"(044)\n" +
                    PROMPTS[3] % b"8W" + b"\n" + SPEED_MENU + b"Select (0-8) [2] : 5\n" + PARITY_MENU +
                    b"Select (0-4) [0] : 1\nData bits (7,8) [8] : 7\nStop bits (1,2) [1] : 2\n" + TERMINAL_MENU +
                    b"Select (0-5) [1] : 3\nDefault protocol [Z] : x\n"
                    b"Local echo (Y/N) [N] : \nAdd line feed (Y/N) [N] : \nReceived BS (Y/N) [Y] : "
                    b"\nOn BS send BS (Y) or DEL (N) [Y] : \nStrip high bits (Y/N) [N] : " +
                    CLOSING % self.exe.encode() +
                    b"kadrix: stored: local prefix 2, long-distance prefix 3, local code 044, long-distance text 8W, "
                    b"19200 baud, parity Even, 7 data bits, stop bits 2, VT52, protocol X, local echo Y, "
                    b"add line feed N, received BS N, on BS send BS (Y) or DEL (N) Y, strip high bits Y\n")
        self.assertTrue(screen.endswith(dialogue), "screen:\n%r\nwanted it to end with:\n%r" % (screen, dialogue))

        block = bytes([2, 3]) + b"044" + bytes(7) + b"8W" + bytes(8) + bytes([5, 1, 7, 2, 3, ord("X"), 0x15])
        self.assert_block(block)
        self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix"])
        self.assertEqual(stat.S_IMODE(os.stat(self.exe).st_mode), 0o755)

        # The copy now converts with its new settings; the original still with the shipped ones.
        local, far = self.convert(self.exe)
        self.assertEqual((local["number"], local["prefix"]), (b"123", 2))
        self.assertEqual((far["number"], far["prefix"]), (b"812555", 3))  # prefixes differ: no dial text
        self.assertEqual(local["line"], (5, 1, 7, 2))
        self.assertEqual((local["terminal"], local["protocol"], local["toggles"]), (3, ord("X"), 0x15))
        local, far = self.convert(KADRIX)
        self.assertEqual((local["number"], local["prefix"]), (b"8W044123", 1))
        self.assertEqual(local["line"], (2, 0, 8, 1))

    def test_enter_to_everything_writes_the_same_block(self):
        t = Pty([self.exe, "/c"], self.dir)
        try:
            for _ in range(10):
                t.expect(b": ")
                t.send(b"\r")
            for _ in range(5):
                t.expect(b"] : ")
                t.send(b"\r")
            self.assertEqual(t.wait(), 0)
        finally:
            t.close()
        self.assertTrue(t.screen().endswith(b"\nStrip high bits (Y/N) [N] : " + CLOSING % self.exe.encode() +
                                            STORED_SHIPPED), t.screen()[-400:])
        self.assert_unchanged()

    def interrupt_at_key(self, deliver):
        t = Pty([self.exe, "-C"], self.dir)
        try:
            for _ in range(10):
                t.expect(b": ")
                t.send(b"7\r")
            t.expect(b"Local echo (Y/N) [N] : ")
            t.send(b"y")
            t.expect(b"\nAdd line feed (Y/N) [N] : ")
            self.assertNotEqual(t.mode(), t.initial_mode, "the terminal is out of line mode while a key is awaited")
            sig = deliver(t)
            t.wait()
            self.assertEqual(t.proc.returncode, -sig)
            self.assertEqual(t.mode(), t.initial_mode, "the terminal must be back in its first mode")
        finally:
            t.close()
        self.assertNotIn(b"Changes is permanently", t.screen())
        self.assert_unchanged()
        self.assert_runnable()

    def test_ctrl_c_at_a_key_restores_the_terminal_and_changes_nothing(self):
        def ctrl_c(t):
            t.send(b"\x03")
            return signal.SIGINT
        self.interrupt_at_key(ctrl_c)

    def test_sigterm_at_a_key_restores_the_terminal_and_changes_nothing(self):
        def term(t):
            t.proc.send_signal(signal.SIGTERM)
            return signal.SIGTERM
        self.interrupt_at_key(term)

    def test_sighup_at_a_key_restores_the_terminal_and_changes_nothing(self):
        def hup(t):
            t.proc.send_signal(signal.SIGHUP)
            return signal.SIGHUP
        self.interrupt_at_key(hup)

    def test_ctrl_c_at_an_answer_line_leaves_no_new_file(self):
        t = Pty([self.exe, "/C"], self.dir)
        try:
            t.expect(PROMPTS[0] % 1)
            t.send(b"3\r")
            t.expect(PROMPTS[1] % 1)
            self.assertGreater(len(os.listdir(self.dir)), 1, "the new file is made before the first question")
            t.send(b"\x03")
            t.wait()
            self.assertEqual(t.proc.returncode, -signal.SIGINT)
        finally:
            t.close()
        self.assert_unchanged()

    def test_keys_come_from_the_terminal_even_when_lines_are_redirected(self):
        # Standard input holds more lines than the questions take; none of them is a key.
        with tempfile.TemporaryFile() as answers:
            answers.write(b"4\n\n\n\n\n\n\n\n\nq\nn\nn\nn\nn\nn\n")
            answers.seek(0)
            t = Pty([self.exe, "/C"], self.dir, stdin=answers)
            try:
                for prompt in (b"Local echo (Y/N) [N] : ", b"\nAdd line feed (Y/N) [N] : ",
                               b"\nReceived BS (Y/N) [Y] : ", b"\nOn BS send BS (Y) or DEL (N) [Y] : ",
                               b"\nStrip high bits (Y/N) [N] : "):
                    t.expect(prompt)
                    t.send(b"y")
                self.assertEqual(t.wait(), 0)
            finally:
                t.close()
        self.assert_block(bytes([4, 1]) + b"095" + bytes(7) + b"8W" + bytes(8) + bytes([2, 0, 8, 1, 1, ord("Q"), 0x13]))

    def test_ended_standard_input_keeps_every_line_field(self):
        t = Pty([self.exe, "/C"], self.dir, stdin=subprocess.DEVNULL)
        try:
            for prompt in (b"Local echo (Y/N) [N] : ", b"\nAdd line feed (Y/N) [N] : ", b"\nReceived BS (Y/N) [Y] : ",
                           b"\nOn BS send BS (Y) or DEL (N) [Y] : ", b"\nStrip high bits (Y/N) [N] : "):
                t.expect(prompt)
                t.send(b"n")
            self.assertEqual(t.wait(), 0)
        finally:
            t.close()
        self.assertIn(b"Default protocol [Z] : Local echo", t.screen())
        self.assert_block(SHIPPED[:-1] + bytes([0x0C]))

    # --- without a terminal ------------------------------------------------

    def test_no_terminal_takes_every_yes_no_default(self):
        # Stop bits 0 is below the range 1-2 and becomes 1.
        r = self.piped_run(b"4\n2\n 8-1-2\n\n6\n2\n7\n0\n0\nxmodem\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertTrue(r.stdout.endswith(b"\nStrip high bits (Y/N) [N] : " + CLOSING % self.exe.encode()), r.stdout)
        self.assert_block(bytes([4, 2]) + b"812" + bytes(7) + b"8W" + bytes(8) + bytes([6, 2, 7, 1, 0, ord("X"), 0]))
        # The next run shows the new values as its defaults.
        r = self.piped_run(b"")
        self.assertEqual(r.returncode, 0)
        self.assertIn(PROMPTS[0] % 4 + PROMPTS[1] % 2 + PROMPTS[2] % b"812", r.stdout)
        self.assertIn(b"Select (0-8) [6] : ", r.stdout)
        self.assertIn(b"Stop bits (1,2) [1] : ", r.stdout)
        self.assertIn(b"Default protocol [X] : ", r.stdout)

    def test_answer_lines_are_read_whole_and_may_end_in_dos_line_ends(self):
        long_line = b"1" * 5000 + b"\r\n"
        r = self.piped_run(b"3\r\n" + long_line + b"12345678901234567890\r\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        # A 5000-digit 1 is 111...1 mod 256 = 199, lowered to 4.
        self.assert_block(bytes([3, 4]) + b"123456789" + bytes(1) + SHIPPED[12:])
        # The notes show the start of a long answer.
        self.assertTrue(r.stderr.startswith(
            b"kadrix: long-distance prefix: 11111111111111111111... is not one of 1-4; stored 4\n"
            b"kadrix: local code: 12345678901234567890 has more than 9 dial characters; stored 123456789\n"
            + ENDED_AT % b"long-distance text"), r.stderr)

    def test_stdin_at_its_end_changes_nothing(self):
        r = subprocess.run([self.exe, "/C"], stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                           timeout=20)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.endswith(CLOSING % self.exe.encode()))
        # Nothing was answered, and standard error says so: the values kept.
        self.assertEqual(r.stderr, ENDED_AT % b"local prefix" + NO_KEYBOARD + STORED_SHIPPED)
        self.assert_unchanged()

    # --- what /C says it did ------------------------------------------------

    def full_screen(self, values=(1, 1, b"095", b"8W", 2, 0, 8, 1, 1, b"Z"), keys=b"NNYYN"):
        """Standard output of a whole dialogue whose questions show these values."""
        return (b"Orvane to Telix Directory Convertor v1.0\nCopyright (c) 2026 the KADRIX authors\n\n\n" +
                PROMPTS[0] % values[0] + PROMPTS[1] % values[1] + PROMPTS[2] % values[2] + PROMPTS[3] % values[3] +
                SPEED_MENU + b"Select (0-8) [%d] : " % values[4] + PARITY_MENU + b"Select (0-4) [%d] : " % values[5] +
                b"Data bits (7,8) [%d] : Stop bits (1,2) [%d] : " % values[6:8] + TERMINAL_MENU +
                b"Select (0-5) [%d] : Default protocol [%s] : " % values[8:10] +
                b"Local echo (Y/N) [%c] : \nAdd line feed (Y/N) [%c] : \nReceived BS (Y/N) [%c] : "
                b"\nOn BS send BS (Y) or DEL (N) [%c] : \nStrip high bits (Y/N) [%c] : " % tuple(keys) +
                CLOSING % self.exe.encode())

    def test_piped_answers_not_taken_as_typed_are_noted_with_what_was_stored(self):
        # One answer a question: not a number, out of range, cut, blanks
        # around a number, junk after one, negative, reduced modulo 256.
        r = self.piped_run(b"x\n7\n(812) 1234567890\n\n9600\n 2 \n3xyz\n-1\n260\nzmodem\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, self.full_screen(), "standard output is the dialogue's alone")
        self.assertEqual(r.stderr,
                         b"kadrix: local prefix: x is not a number; stored 1\n"
                         b"kadrix: long-distance prefix: 7 is not one of 1-4; stored 4\n"
                         b"kadrix: local code: (812) 1234567890 has more than 9 dial characters; stored 812123456\n"
                         b"kadrix: speed: 9600 is not one of 0-8; stored 8 (115200 baud)\n"
                         b"kadrix: data bits: 3xyz is not a number; stored 7\n"
                         b"kadrix: stop bits: -1 is not one of 1-2; stored 2\n"
                         b"kadrix: terminal: 260 is not one of 0-5; stored 4 (AVATAR)\n" + NO_KEYBOARD +
                         b"kadrix: stored: local prefix 1, long-distance prefix 4, local code 812123456, "
                         b"long-distance text 8W, 115200 baud, parity Odd, 7 data bits, stop bits 2, AVATAR, "
                         b"protocol Z, local echo N, add line feed N, received BS Y, on BS send BS (Y) or DEL (N) Y, "
                         b"strip high bits N\n")
        self.assert_block(bytes([1, 4]) + b"812123456" + bytes(1) + b"8W" + bytes(8) + bytes([8, 2, 7, 2, 4, ord("Z"), 0]))
        # The summary names what the next dialogue shows as its defaults.
        r = self.piped_run(b"")
        self.assertEqual(r.stdout, self.full_screen((1, 4, b"812123456", b"8W", 8, 2, 7, 2, 4, b"Z")))
        self.assertTrue(r.stderr.endswith(b"kadrix: stored: local prefix 1, long-distance prefix 4, local code "
                                          b"812123456, long-distance text 8W, 115200 baud, parity Odd, 7 data bits, "
                                          b"stop bits 2, AVATAR, protocol Z, local echo N, add line feed N, received "
                                          b"BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N\n"), r.stderr)

    def test_a_value_no_answer_gives_is_flagged_in_the_summary(self):
        # An executable changed by hand: an empty answer keeps what it holds.
        changed = bytearray(self.original)
        changed[self.offset:self.offset + BLOCK_SIZE] = (bytes([200, 1]) + b"095" + bytes(7) + b"8W" + bytes(8) +
                                                         bytes([9, 7, 8, 0, 6, 0x01, 0xE3]))
        with open(self.exe, "wb") as f:
            f.write(changed)
        r = self.piped_run(b"\n" * 10)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, NO_KEYBOARD +
                         b"kadrix: stored: local prefix 200 (outside 1-4), long-distance prefix 1, local code 095, "
                         b"long-distance text 8W, speed 9 (outside 0-8), parity 7 (outside 0-4), 8 data bits, "
                         b"stop bits 0 (outside 1-2), terminal 6 (outside 0-5), protocol 0x01, local echo Y, "
                         b"add line feed Y, received BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N, "
                         b"other toggle bits 0xE0\n")

    def test_notes_on_the_terminal_follow_the_closing_message(self):
        t = Pty([self.exe, "/C"], self.dir)
        try:
            for prompt, answer in [(PROMPTS[0] % 1, b"5"), (PROMPTS[1] % 1, b""), (PROMPTS[2] % b"095", b"044"),
                                   (PROMPTS[3] % b"8W", b""), (b"Select (0-8) [2] : ", b"9600")]:
                t.expect(prompt)
                t.send(answer + b"\r")
            for _ in range(5):
                t.expect(b": ")
                t.send(b"\r")
            for _ in range(5):
                t.expect(b"] : ")
                self.assertNotIn(b"kadrix: ", t.screen(), "no note comes before the dialogue ends")
                t.send(b"\r")
            self.assertEqual(t.wait(), 0)
        finally:
            t.close()
        ending = (b"\nStrip high bits (Y/N) [N] : " + CLOSING % self.exe.encode() +
                  b"kadrix: local prefix: 5 is not one of 1-4; stored 4\n"
                  b"kadrix: speed: 9600 is not one of 0-8; stored 8 (115200 baud)\n"
                  b"kadrix: stored: local prefix 4, long-distance prefix 1, local code 044, long-distance text 8W, "
                  b"115200 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z, local echo N, "
                  b"add line feed N, received BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N\n")
        self.assertTrue(t.screen().endswith(ending), t.screen()[-600:])
        self.assert_block(bytes([4, 1]) + b"044" + bytes(7) + b"8W" + bytes(8) + bytes([8, 0, 8, 1, 1, ord("Z"), 0]))

    # --- the program's own file without /proc --------------------------------

    def hidden_proc(self):
        """The command prefix that runs a command with an empty /proc (a
        tmpfs mounted over it in a mount namespace of its own); skips the
        test where no such namespace can be made."""
        unshare = shutil.which("unshare")
        if b"__asan_init" in self.original:
            self.skipTest("the sanitizers' runtime reads /proc itself (LeakSanitizer: /proc/PID/task): run this test "
                          "in a plain build")
        if os.geteuid() != 0 or not unshare:
            self.skipTest("hiding /proc needs root and unshare (util-linux) to mount over it in a namespace of its own")
        hide = [unshare, "-m", "/bin/sh", "-c", 'mount -t tmpfs none /proc && test ! -e /proc/self && exec "$@"', "sh"]
        probe = subprocess.run(hide + ["/bin/true"], capture_output=True, timeout=20)
        if probe.returncode != 0:
            self.skipTest("no mount namespace with /proc hidden here: %r" % probe.stderr)
        return hide

    def without_proc(self, hide, argv, answers, cwd=None, env=None):
        """Runs argv after hide (hidden_proc), answers on standard input."""
        return subprocess.run(hide + argv, input=answers, capture_output=True, start_new_session=True, timeout=20,
                              cwd=cwd, env=env)

    def exec_from_fd(self, argv0):
        """The command that starts this copy through a descriptor (fexecve):
        the name the kernel runs it by is then /dev/fd/N, which leads nowhere
        without /proc, and argv0 is the only name it has."""
        return [sys.executable, os.path.abspath(__file__), "--exec-fd", self.exe, argv0, "/C"]

    def test_without_proc_the_file_started_is_configured(self):
        hide = self.hidden_proc()
        for argv, cwd in (([self.exe, "/C"], None), (["./kadrix", "/C"], self.dir)):
            with self.subTest(argv=argv[0]):
                self.restore_executable()
                r = self.without_proc(hide, argv, b"3\n", cwd=cwd)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertTrue(r.stdout.endswith(CLOSING % self.exe.encode()), r.stdout)
                self.assert_block(bytes([3]) + SHIPPED[1:])
                self.assert_only_executable()

    def test_without_proc_the_name_it_was_started_by_leads_to_its_file(self):
        hide = self.hidden_proc()
        env = dict(os.environ, PATH="/nonexistent:%s:/usr/bin:/bin" % self.dir)
        for argv0, cwd in (("kadrix", None), ("./kadrix", self.dir)):
            with self.subTest(argv0=argv0):
                self.restore_executable()
                r = self.without_proc(hide, self.exec_from_fd(argv0), b"4\n", cwd=cwd, env=env)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertTrue(r.stdout.endswith(CLOSING % self.exe.encode()), r.stdout)
                self.assert_block(bytes([4]) + SHIPPED[1:])
                self.assert_only_executable()

    def test_without_proc_and_no_name_that_leads_to_the_file_nothing_is_changed(self):
        hide = self.hidden_proc()
        env = dict(os.environ, PATH="/nonexistent:/usr/bin:/bin")
        r = self.without_proc(hide, self.exec_from_fd("no-such-kadrix"), b"3\n", env=env)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertTrue(r.stdout.endswith(b"authors\n\n\nCan not open : \n"), r.stdout)
        self.assertEqual(r.stderr, b"kadrix: the program's own file could not be found; the settings are not changed\n")
        self.assert_unchanged()

    # --- faults ------------------------------------------------------------

    def as_nobody(self):
        """The command prefix that runs as an ordinary user, or None."""
        if os.geteuid() != 0:
            return []
        setpriv = shutil.which("setpriv")
        if not setpriv:
            return None
        return [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]

    def test_read_only_directory_asks_nothing_and_fails(self):
        prefix = self.as_nobody()
        if prefix is None:
            self.skipTest("running as root without setpriv: root writes into read-only directories")
        if prefix:
            os.chown(self.dir, 65534, 65534)
            os.chown(self.exe, 65534, 65534)
        os.chmod(self.dir, 0o555)
        r = self.piped_run(b"3\n", prefix=prefix)
        os.chmod(self.dir, 0o755)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.endswith(b"\n\nCan not open : %s\n" % self.exe.encode()), r.stdout)
        self.assertNotIn(b"Telix prefix", r.stdout)
        self.assert_unchanged()

    def test_failing_rename_leaves_the_executable_as_it_was(self):
        # In a sticky directory no user may rename over another's file, even
        # one they may write: the new file is made, the rename is refused.
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv to own the executable as another user")
        os.chmod(self.dir, 0o1777)
        os.chmod(self.exe, 0o777)
        r = self.piped_run(b"3\n", prefix=self.as_nobody())
        os.chmod(self.dir, 0o755)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn(b"\nCan not replace : %s\n" % self.exe.encode(), r.stdout)
        self.assertNotIn(b"Changes is permanently", r.stdout)
        self.assertEqual(r.stderr, b"kadrix: %s: Operation not permitted\n" % self.exe.encode())
        os.chmod(self.exe, 0o755)
        self.assert_unchanged()
        self.assert_runnable()

    def test_failing_write_of_the_new_file_leaves_the_executable_as_it_was(self):
        # A limit on file size makes the new copy too big to write, like a full
        # disk; ulimit -f in a shell that ignores SIGXFSZ or leaves it to its
        # default: the write fails, no signal ends the run.
        for disposition in (signal.SIG_IGN, signal.SIG_DFL):
            with self.subTest(sigxfsz=disposition):
                def small_files():
                    signal.signal(signal.SIGXFSZ, disposition)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (len(self.original) // 2, len(self.original) // 2))
                r = self.piped_run(b"3\n", preexec_fn=small_files)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertTrue(r.stdout.endswith(b"\nStrip high bits (Y/N) [N] : \nCan not write : %s\n"
                                                  b"The settings are not changed.\n" % self.exe.encode()), r.stdout)
                self.assertEqual(r.stderr, b"kadrix: %s: File too large\n" % self.exe.encode())
                self.assert_unchanged()
                self.assert_runnable()

    def test_the_new_executable_keeps_its_owner_and_mode(self):
        if os.geteuid() != 0:
            self.skipTest("only root can make a file another user's")
        os.chown(self.exe, 65534, 65534)
        os.chmod(self.exe, 0o2751)
        r = self.piped_run(b"3\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        st = os.stat(self.exe)
        self.assertEqual((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)), (65534, 65534, 0o2751))
        self.assert_block(bytes([3]) + SHIPPED[1:])

    def stepped_copy(self):
        if not KADRIX_STEPPED:
            self.skipTest("KADRIX_STEPPED not given")
        shutil.copyfile(KADRIX_STEPPED, self.exe)
        with open(self.exe, "rb") as f:
            self.original = f.read()
        self.offset = settings_offset(self.original)

    def test_killed_before_the_rename_leaves_the_executable_as_it_was(self):
        self.stepped_copy()
        r = self.piped_run(b"3\n4\n044\n", step="kill")
        self.assertEqual(r.returncode, -signal.SIGTERM, r.stdout)
        self.assertNotIn(b"Changes is permanently", r.stdout)
        self.assert_unchanged()
        self.assert_runnable()

    def test_rename_failure_reports_and_leaves_the_executable_as_it_was(self):
        self.stepped_copy()
        r = self.piped_run(b"3\n", step="fail")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.endswith(b"\nStrip high bits (Y/N) [N] : \nCan not replace : %s\n"
                                          b"The settings are not changed.\n" % self.exe.encode()), r.stdout)
        self.assertEqual(r.stderr, b"kadrix: %s: Input/output error\n" % self.exe.encode())
        self.assert_unchanged()

    def test_two_dialogues_finishing_together_leave_one_answer_set(self):
        # Both read the same executable; the one that stores first wins, the
        # other finds it changed and stores nothing.
        answers = {b"111": bytes([3, 2]) + b"111" + bytes(7) + SHIPPED[12:],
                   b"222": bytes([4, 1]) + b"222" + bytes(7) + SHIPPED[12:]}
        stored_start = {b"111": b"kadrix: stored: local prefix 3, long-distance prefix 2, local code 111, ",
                        b"222": b"kadrix: stored: local prefix 4, long-distance prefix 1, local code 222, "}
        refused = b"\nCan not replace : %s\nThe settings are not changed.\n" % self.exe.encode()
        changed = b"kadrix: %s: changed while the settings were asked\n" % self.exe.encode()
        seen = set()
        for _ in range(6):
            with open(self.exe, "wb") as f:
                f.write(self.original)
            runs = []
            for code, first in ((b"111", b"3\n2\n"), (b"222", b"4\n1\n")):
                p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
                p.stdin.write(first + code + b"\n")
                p.stdin.flush()
                runs.append((code, p))
            time.sleep(0.2)  # both wait at their fourth question
            for _, p in runs:
                p.stdin.close()
            winners = []
            for code, p in runs:
                out, err = p.stdout.read(), p.stderr.read()
                p.stdout.close()
                p.stderr.close()
                p.wait(timeout=20)
                if p.returncode == 0:
                    self.assertTrue(out.endswith(CLOSING % self.exe.encode()), out)
                    self.assertTrue(err.startswith(ENDED_AT % b"long-distance text" + NO_KEYBOARD + stored_start[code]),
                                    err)
                    winners.append(code)
                else:
                    self.assertEqual(p.returncode, 1, out)
                    self.assertTrue(out.endswith(refused), out)
                    self.assertEqual(err, changed)
            self.assertEqual(len(winners), 1)
            now = self.exe_bytes()
            block = now[self.offset:self.offset + BLOCK_SIZE]
            self.assertEqual(block, answers[winners[0]])
            self.assert_block(block)
            self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix"])
            self.assert_runnable()
            seen.add(block)
        print("answer sets that won:", len(seen), file=sys.stderr)


    def test_an_executable_replaced_while_the_dialogue_waits_is_kept(self):
        # As an install does: a new file renamed over the program while its
        # dialogue waits for an answer. The dialogue stores nothing over it.
        new = bytearray(self.original)
        new[self.offset:self.offset + BLOCK_SIZE] = bytes([2, 3]) + b"044" + bytes(7) + SHIPPED[12:]
        p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
        p.stdin.write(b"4\n1\n")
        p.stdin.flush()
        time.sleep(0.2)  # it waits at its third question
        staged = os.path.join(self.dir, "kadrix.staged")
        with open(staged, "wb") as f:
            f.write(new)
        os.chmod(staged, 0o755)
        os.replace(staged, self.exe)
        p.stdin.close()
        out, err = p.stdout.read(), p.stderr.read()
        p.stdout.close()
        p.stderr.close()
        self.assertEqual(p.wait(timeout=20), 1, out)
        self.assertTrue(out.endswith(b"\nCan not replace : %s\nThe settings are not changed.\n" % self.exe.encode()),
                        out)
        self.assertEqual(err, b"kadrix: %s: changed while the settings were asked\n" % self.exe.encode())
        self.assertEqual(self.exe_bytes(), bytes(new))
        self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix"])

    # --- what must never be lost ------------------------------------------

    def restore_executable(self):
        with open(self.exe, "wb") as f:
            f.write(self.original)
        os.chmod(self.exe, 0o755)

    def assert_only_executable(self):
        self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix"], "nothing may be left beside the executable")

    def test_closed_standard_descriptors_never_reach_the_executable(self):
        # kadrix /C >&- and the like: each closed one is opened on /dev/null first.
        cases = [("standard output", (1,), b"3\n", bytes([3]) + SHIPPED[1:]),
                 ("standard output and error", (1, 2), b"3\n2\n", bytes([3, 2]) + SHIPPED[2:]),
                 ("standard input", (0,), None, SHIPPED),
                 ("all three", (0, 1, 2), None, SHIPPED)]
        for what, closed, answers, block in cases:
            with self.subTest(what):
                self.restore_executable()

                def close_them(closed=closed):
                    for fd in closed:
                        os.close(fd)
                r = subprocess.run([self.exe, "/C"], input=answers, capture_output=True, start_new_session=True,
                                   timeout=20, preexec_fn=close_them,
                                   stdin=subprocess.DEVNULL if answers is None else None)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assert_block(block)
                self.assert_only_executable()
                self.assert_runnable()
                if 1 not in closed:
                    self.assertTrue(r.stdout.endswith(CLOSING % self.exe.encode()), r.stdout)

    def test_closed_pipe_on_standard_output_stops_the_dialogue(self):
        # kadrix /C | head -c 10
        p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        try:
            self.assertEqual(p.stdout.read(10), b"Orvane to ")
            p.stdout.close()
            p.stdin.write(b"3\n4\n044\n")
            p.stdin.close()
            err = p.stderr.read()
            self.assertEqual(p.wait(timeout=20), 1)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stderr.close()
        self.assertEqual(err, b"kadrix: standard output: Broken pipe\n")
        self.assert_unchanged()
        self.assert_runnable()

    def test_signals_at_any_moment_leave_no_new_file(self):
        # From the first instant of the run to the first question and beyond;
        # the new file is made within the first milliseconds.
        sigs = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGALRM, signal.SIGUSR1]
        runs = 240
        for i in range(runs):
            sig = sigs[i % len(sigs)]
            delay = (i % 40) * 0.0001 + (i // 40) * 0.001
            p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(delay)
            p.send_signal(sig)
            p.stdin.close()
            code = p.wait(timeout=20)
            left = sorted(os.listdir(self.dir))
            self.assertEqual(left, ["kadrix"], "run %d, %s after %.1f ms (status %d)" % (i, sig.name, delay * 1e3, code))
            self.assertIn(code, (-sig, 0), "run %d ended with %d" % (i, code))
        self.assert_unchanged()

    def test_the_leftover_of_a_killed_dialogue_goes_with_the_next_one(self):
        p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            deadline = time.monotonic() + 10
            while len(os.listdir(self.dir)) < 2 and time.monotonic() < deadline:
                time.sleep(0.005)
            p.kill()  # SIGKILL: no cleanup can run
            p.wait()
        finally:
            p.stdin.close()
            p.stdout.close()
        left = sorted(os.listdir(self.dir))
        self.assertEqual(len(left), 2, left)
        self.assertRegex(left[0], r"^\.kadrix\.kadrix-[A-Za-z0-9]{6}$")
        self.assertEqual(left[1], "kadrix")
        r = self.piped_run(b"3\n")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assert_block(bytes([3]) + SHIPPED[1:])
        self.assert_only_executable()

    def test_only_unlocked_leftovers_of_this_executable_are_removed(self):
        # Only a whole name of kadrix's form, "." + the executable's name +
        # ".kadrix-" + six letters or digits, of a regular file of this user
        # that nobody holds locked; the user's look-alikes and the names of
        # older versions stay, whatever they hold.
        names = {".kadrix.kadrix-AbC123": True,     # left by a killed run: removed
                 ".kadrix.kadrix-LiVe12": False,    # locked by a live dialogue: kept
                 ".kadrix.kadrix-notes.txt": False, # not one of ours: kept
                 ".kadrix.kadrix-12345": False,     # five letters
                 ".kadrix.kadrix-1234567": False,   # seven
                 "kadrix.kadrix-AbC123": False,     # no leading dot
                 ".other.kadrix-AbC123": False,     # another file's
                 "kadrix.new-AbC123": False,        # an older version's name: never touched again
                 "kadrix.new-backup": False,        # the user's copies
                 "kadrix.new-960315": False}
        for name in names:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(b"precious")
        # A link and a folder of kadrix's form are no file of its own.
        os.symlink("kadrix.new-backup", os.path.join(self.dir, ".kadrix.kadrix-Link00"))
        os.mkdir(os.path.join(self.dir, ".kadrix.kadrix-Dir000"))
        kept = [n for n, removed in names.items() if not removed] + [".kadrix.kadrix-Link00", ".kadrix.kadrix-Dir000"]
        if os.geteuid() == 0:
            other = os.path.join(self.dir, ".kadrix.kadrix-Other0")  # another user's
            with open(other, "wb") as f:
                f.write(b"precious")
            os.chown(other, 65534, 65534)
            kept.append(".kadrix.kadrix-Other0")
        live = open(os.path.join(self.dir, ".kadrix.kadrix-LiVe12"), "rb")
        try:
            fcntl.flock(live, fcntl.LOCK_EX)
            r = self.piped_run(b"4\n")
        finally:
            live.close()
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assert_block(bytes([4]) + SHIPPED[1:])
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["kadrix"] + kept))
        for name in kept:
            if os.path.isfile(os.path.join(self.dir, name)):
                with open(os.path.join(self.dir, name), "rb") as f:
                    self.assertEqual(f.read(), b"precious", name)

    def test_unreadable_standard_input_stops_the_dialogue(self):
        # A read error is not the end of the answers: nothing is stored.
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            r = subprocess.run([self.exe, "/C"], stdin=fd, capture_output=True, start_new_session=True, timeout=20)
        finally:
            os.close(fd)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.endswith(PROMPTS[0] % 1 + b"\nThe settings are not changed.\n"), r.stdout)
        self.assertEqual(r.stderr, b"kadrix: standard input: Is a directory\n")
        self.assert_unchanged()

    def test_terminal_read_error_on_standard_input_stops_the_dialogue(self):
        # A background job that ignores SIGTTIN gets EIO from its terminal.
        t = JobShell("bg", [self.exe, "/C"], self.dir)
        try:
            self.assertEqual(t.event(), "exit 1")
            t.wait()
            self.assertEqual(t.mode(), t.initial_mode)
        finally:
            t.close()
        self.assertTrue(t.screen().endswith(PROMPTS[0] % 1 + b"\nThe settings are not changed.\n"
                                            b"kadrix: standard input: Input/output error\n"), t.screen())
        self.assert_unchanged()

    def test_terminal_read_error_at_a_key_stops_the_dialogue(self):
        answers = os.path.join(self.dir, "answers")
        with open(answers, "wb") as f:
            f.write(b"3\n" * 10)
        t = JobShell("bg", ["/bin/sh", "-c", 'exec "$0" /C < "$1"', self.exe, answers], self.dir)
        try:
            t.expect(b"Local echo (Y/N) [N] : ")
            t.send(b"y")  # a key has come, but the background may not read it
            self.assertEqual(t.event(), "exit 1")
            t.wait()
            self.assertEqual(t.mode(), t.initial_mode)
        finally:
            t.close()
        os.unlink(answers)
        self.assertTrue(t.screen().endswith(b"Local echo (Y/N) [N] : \nThe settings are not changed.\n"
                                            b"kadrix: terminal: Input/output error\n"), t.screen())
        self.assert_unchanged()

    def test_closed_pipe_at_a_key_restores_the_terminal_and_changes_nothing(self):
        out_r, out_w = os.pipe()
        t = Pty([self.exe, "/C"], self.dir, stdout=out_w)
        os.close(out_w)
        try:
            t.send(b"\r" * 10)  # typed ahead: one answer line each
            seen = b""
            while not seen.endswith(b"Local echo (Y/N) [N] : "):
                chunk = os.read(out_r, 4096)
                self.assertTrue(chunk, "standard output ended early: %r" % seen)
                seen += chunk
            self.wait_for_key_mode(t)
            os.close(out_r)
            out_r = -1
            t.send(b"y")
            self.assertEqual(t.wait(), 1)
            self.assertEqual(t.mode(), t.initial_mode, "the terminal must be back in its first mode")
        finally:
            if out_r >= 0:
                os.close(out_r)
            t.close()
        self.assertTrue(t.screen().endswith(b"kadrix: standard output: Broken pipe\n"), t.screen())
        self.assert_unchanged()

    def test_closing_message_that_cannot_be_written_keeps_the_settings(self):
        out_r, out_w = os.pipe()
        t = Pty([self.exe, "/C"], self.dir, stdout=out_w)
        os.close(out_w)
        try:
            t.send(b"\r" * 10)
            seen = b""
            last = b"\nStrip high bits (Y/N) [N] : "
            while not seen.endswith(last):
                if seen.endswith(b"] : ") and seen.count(b"(Y/N)") + seen.count(b"DEL (N)") > 0:
                    self.wait_for_key_mode(t)
                    t.send(b"\r")
                chunk = os.read(out_r, 4096)
                self.assertTrue(chunk, "standard output ended early: %r" % seen)
                seen += chunk
            self.wait_for_key_mode(t)
            os.close(out_r)
            out_r = -1
            t.send(b"y")
            self.assertEqual(t.wait(), 1)
            self.assertEqual(t.mode(), t.initial_mode)
        finally:
            if out_r >= 0:
                os.close(out_r)
            t.close()
        self.assertTrue(t.screen().endswith(b"kadrix: standard output: Broken pipe\n"), t.screen())
        self.assert_block(SHIPPED[:-1] + bytes([0x10]))
        self.assert_only_executable()
        self.assert_runnable()

    # --- the terminal as a conversion's output ------------------------------

    def test_the_terminal_is_refused_as_the_output_whatever_its_name(self):
        # /dev/tty is another device number than the /dev/pts/N that standard
        # output may be: a terminal is refused as such, with standard output
        # a pipe or that terminal itself.
        lst = os.path.join(self.dir, "list.txt")
        with open(lst, "wb") as f:
            f.write(LIST)
        for stdout in (subprocess.PIPE, None):
            with self.subTest(stdout="a pipe" if stdout else "the terminal"):
                t = Pty([self.exe, lst, "/dev/tty"], self.dir, stdin=subprocess.DEVNULL, stdout=stdout)
                try:
                    out = t.proc.stdout.read() if stdout else b""
                    self.assertEqual(t.proc.wait(timeout=10), 1)
                    while t._read(0.2):
                        pass
                finally:
                    if t.proc.stdout:
                        t.proc.stdout.close()
                    t.close()
                # The message after the banner, and on standard error, here
                # the terminal, the reason: no directory's byte reaches it.
                reason = b"kadrix: /dev/tty: is a terminal, which shows the messages\n"
                message = b"\n\nOutput file is a terminal.\n"
                if stdout:
                    self.assertTrue(out.endswith(message + b"\n"), out)
                    self.assertEqual(t.screen(), reason)
                else:
                    self.assertTrue(t.screen().endswith(message + reason + b"\n"), t.screen())
                self.assertNotIn(b"Written", out + t.screen())
        self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix", "list.txt"])

    # --- job control -------------------------------------------------------

    def wait_for_key_mode(self, t, timeout=10.0):
        deadline = time.monotonic() + timeout
        while t.mode()[3] & (termios.ICANON | termios.ECHO):
            if time.monotonic() > deadline:
                raise AssertionError("the terminal never went into key mode; screen:\n%r" % t.screen())
            t._read(0.01)

    def test_ctrl_z_at_a_key_gives_the_terminal_back_and_key_mode_after_fg(self):
        t = JobShell("fg", [self.exe, "/C"], self.dir)
        try:
            for _ in range(10):
                t.expect(b": ")
                t.send(b"\r")
            t.expect(b"Local echo (Y/N) [N] : ")
            self.wait_for_key_mode(t)
            t.send(b"\x1a")  # Ctrl+Z
            self.assertEqual(t.event(), "stopped %d" % signal.SIGTSTP)
            self.assertEqual(t.mode(), t.initial_mode, "the stopped program must give the terminal back")
            t.fg()
            self.assertEqual(t.event(), "continued")
            self.wait_for_key_mode(t)
            # The question is shown again under what the shell printed.
            t.expect(b"Local echo (Y/N) [N] : ")
            self.assertEqual(t.screen().count(b"Local echo (Y/N) [N] : "), 2, t.screen())
            t.send(b"y")
            for prompt in (b"\nAdd line feed (Y/N) [N] : ", b"\nReceived BS (Y/N) [Y] : ",
                           b"\nOn BS send BS (Y) or DEL (N) [Y] : ", b"\nStrip high bits (Y/N) [N] : "):
                t.expect(prompt)
                t.send(b"\r")
            self.assertEqual(t.event(), "exit 0")
            t.wait()
            self.assertEqual(t.mode(), t.initial_mode)
        finally:
            t.close()
        self.assertIn(b"Local echo (Y/N) [N] : \nAdd line feed", t.screen(), "the key must not be echoed")
        self.assert_block(SHIPPED[:-1] + bytes([0x01]))
        self.assert_only_executable()

    def test_ctrl_z_where_no_shell_can_continue_keeps_key_mode(self):
        # The program leads its own session: a stop would leave it with no one
        # to continue it, so the kernel drops the stop, and the key mode that
        # was given back for it must be set again at once.
        t = Pty([self.exe, "/C"], self.dir)
        try:
            for _ in range(10):
                t.expect(b": ")
                t.send(b"\r")
            t.expect(b"Local echo (Y/N) [N] : ")
            self.wait_for_key_mode(t)
            t.send(b"\x1a")
            self.assertTrue(t.quiet_for(0.3))
            self.assertIsNone(t.proc.poll())
            self.assertFalse(t.mode()[3] & (termios.ICANON | termios.ECHO), "key mode must be set again")
            t.send(b"n")
            for prompt in (b"\nAdd line feed (Y/N) [N] : ", b"\nReceived BS (Y/N) [Y] : ",
                           b"\nOn BS send BS (Y) or DEL (N) [Y] : ", b"\nStrip high bits (Y/N) [N] : "):
                t.expect(prompt)
                self.wait_for_key_mode(t)  # an Enter typed before would be a line end
                t.send(b"\r")
            self.assertEqual(t.wait(), 0)
            self.assertEqual(t.mode(), t.initial_mode)
        finally:
            t.close()
        self.assertIn(b"Local echo (Y/N) [N] : \nAdd line feed", t.screen())
        self.assert_unchanged()

    # --- bounded answers ---------------------------------------------------

    def peak_memory_of_dialogue(self, lines):
        """Runs the dialogue on answer lines given as (head, filler, count, tail):
        head, then filler count times, then tail. Returns its peak resident
        memory in KiB (VmHWM, its own since exec, read while it waits for the
        end of the last line) and its standard output."""
        p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        out = []
        reader = threading.Thread(target=lambda: out.append(p.stdout.read()))
        reader.start()
        peak = None
        try:
            for i, (head, filler, count, tail) in enumerate(lines):
                p.stdin.write(head)
                chunk = filler * (1 << 20)
                for _ in range(count >> 20):
                    p.stdin.write(chunk)
                p.stdin.write(tail)
                if i + 1 == len(lines):
                    p.stdin.flush()
                    time.sleep(0.3)  # it takes the last bytes in the pipe
                    with open("/proc/%d/status" % p.pid) as f:
                        peak = int(next(line for line in f if line.startswith("VmHWM:")).split()[1])
                p.stdin.write(b"\n")
            p.stdin.close()
            self.assertEqual(p.wait(timeout=60), 0)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            reader.join()
            p.stdout.close()
        return peak, out[0]

    def test_answer_lines_of_any_length_keep_memory_flat(self):
        n = 64 << 20
        short_rss, _ = self.peak_memory_of_dialogue([(b"3", b"", 0, b"")])
        self.restore_executable()
        rss, out = self.peak_memory_of_dialogue([
            (b"", b" ", n, b"3"),             # blanks, then the number
            (b"1", b"0", n, b"2"),            # 10^n + 2 is 2 modulo 256
            (b"", b"1234567890", n, b""),     # the first nine dial characters count
            (b"(", b"a", n, b"55"),           # no dial character until the end
            (b"", b"\t", n, b"+7"),
            (b"3", b"z", n, b""),
            (b"", b"", 0, b""),
            (b"2", b"", 0, b""),
            (b"", b"0", n, b"5"),
            (b"k", b"q", n, b""),
        ])
        print("peak memory: %d KiB with short answers, %d KiB with lines of %d MiB" % (short_rss, rss, n >> 20),
              file=sys.stderr)
        self.assertLess(rss, short_rss + 16 * 1024, "memory grew with the length of the answer lines")
        self.assertTrue(out.endswith(CLOSING % self.exe.encode()), out[-200:])
        self.assert_block(bytes([3, 2]) + b"123456789" + bytes(1) + b"55" + bytes(8) + bytes([7, 3, 8, 2, 5, ord("K"), 0]))
        self.assert_only_executable()

if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--job-shell":
        sys.exit(job_shell(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]))
    if len(sys.argv) > 1 and sys.argv[1] == "--exec-fd":
        # --exec-fd FILE ARGV0 ARGS...: runs FILE through a descriptor, by ARGV0.
        os.execve(os.open(sys.argv[2], os.O_RDONLY), sys.argv[3:], os.environ)
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)  # ctest shows the test as skipped
