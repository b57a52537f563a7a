#!/usr/bin/env python3
# End-to-end runs of `kadrix /C` on a copy of the real binary, driven through
# a pseudo-terminal of their own, by redirected standard input, or both.
#
# KADRIX names the binary; KADRIX_HOOKED, when set, a build of it that can be
# stopped between writing its new file and the rename; KADRIX_SETTINGS_SECTION
# the name of the section that holds its settings block.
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
import time
import unittest

KADRIX = os.environ.get("KADRIX", "")
KADRIX_HOOKED = os.environ.get("KADRIX_HOOKED", "")
SETTINGS_SECTION = os.environ.get("KADRIX_SETTINGS_SECTION", "").encode()

SHIPPED = bytes([1, 1]) + b"095" + bytes(7) + b"8W" + bytes(8) + bytes([2, 0, 8, 1, 1, ord("Z"), 0])
BLOCK_SIZE = 29
CLOSING = b"\nChanges is permanently written to %s\n"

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

    def __init__(self, argv, cwd, stdin=None, env=None):
        self.master, self.slave = os.openpty()
        self.initial_mode = termios.tcgetattr(self.slave)

        def take_terminal():
            fcntl.ioctl(1, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=self.slave if stdin is None else stdin,
                                     stdout=self.slave, stderr=self.slave, start_new_session=True,
                                     preexec_fn=take_terminal, env=env)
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

    def piped_run(self, answers, exe=None, env=None, prefix=(), preexec_fn=None):
        """A run with no controlling terminal at all, answers on standard input."""
        return subprocess.run(list(prefix) + [exe or self.exe, "/C"], input=answers, capture_output=True,
                              start_new_session=True, timeout=20, env=env, preexec_fn=preexec_fn)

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
                    CLOSING % self.exe.encode())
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
        self.assertTrue(t.screen().endswith(b"\nStrip high bits (Y/N) [N] : " + CLOSING % self.exe.encode()))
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

    def test_stdin_at_its_end_changes_nothing(self):
        r = subprocess.run([self.exe, "/C"], stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                           timeout=20)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.endswith(CLOSING % self.exe.encode()))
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
        os.chmod(self.exe, 0o755)
        self.assert_unchanged()
        self.assert_runnable()

    def test_failing_write_of_the_new_file_leaves_the_executable_as_it_was(self):
        # A limit on file size makes the new copy too big to write, like a full disk.
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(self.original) // 2, len(self.original) // 2))
        r = self.piped_run(b"3\n", preexec_fn=small_files)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertTrue(r.stdout.endswith(b"\nStrip high bits (Y/N) [N] : \nCan not write : %s\n"
                                          b"The settings are not changed.\n" % self.exe.encode()), r.stdout)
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

    def hooked_copy(self):
        if not KADRIX_HOOKED:
            self.skipTest("KADRIX_HOOKED not given")
        shutil.copyfile(KADRIX_HOOKED, self.exe)
        with open(self.exe, "rb") as f:
            self.original = f.read()
        self.offset = settings_offset(self.original)

    def test_killed_before_the_rename_leaves_the_executable_as_it_was(self):
        self.hooked_copy()
        env = dict(os.environ, KADRIX_TEST_BEFORE_RENAME="kill")
        r = self.piped_run(b"3\n4\n044\n", env=env)
        self.assertEqual(r.returncode, -signal.SIGTERM, r.stdout)
        self.assertNotIn(b"Changes is permanently", r.stdout)
        self.assert_unchanged()
        self.assert_runnable()

    def test_rename_failure_reports_and_leaves_the_executable_as_it_was(self):
        self.hooked_copy()
        env = dict(os.environ, KADRIX_TEST_BEFORE_RENAME="fail")
        r = self.piped_run(b"3\n", env=env)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.endswith(b"\nStrip high bits (Y/N) [N] : \nCan not replace : %s\n"
                                          b"The settings are not changed.\n" % self.exe.encode()), r.stdout)
        self.assert_unchanged()

    def test_two_dialogues_finishing_together_leave_one_answer_set(self):
        answers = {b"111": bytes([3, 2]) + b"111" + bytes(7) + SHIPPED[12:],
                   b"222": bytes([4, 1]) + b"222" + bytes(7) + SHIPPED[12:]}
        seen = set()
        for _ in range(6):
            with open(self.exe, "wb") as f:
                f.write(self.original)
            runs = []
            for code, first in ((b"111", b"3\n2\n"), (b"222", b"4\n1\n")):
                p = subprocess.Popen([self.exe, "/C"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
                p.stdin.write(first + code + b"\n")
                p.stdin.flush()
                runs.append(p)
            time.sleep(0.2)  # both wait at their fourth question
            for p in runs:
                p.stdin.close()
            for p in runs:
                out = p.stdout.read()
                p.stdout.close()
                self.assertEqual(p.wait(timeout=20), 0, out)
                self.assertTrue(out.endswith(CLOSING % self.exe.encode()))
            now = self.exe_bytes()
            block = now[self.offset:self.offset + BLOCK_SIZE]
            self.assertIn(block, answers.values())
            self.assert_block(block)
            self.assertEqual(sorted(os.listdir(self.dir)), ["kadrix"])
            self.assert_runnable()
            seen.add(block)
        print("answer sets that won:", len(seen), file=sys.stderr)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)  # ctest shows the test as skipped
