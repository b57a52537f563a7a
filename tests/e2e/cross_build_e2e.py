#!/usr/bin/env python3
# The programs of another build run beside the native build's on the same
# files, and must give the same bytes: the Windows build under wine
# (WineComparisonTest) and the Linux build for arm64 under qemu-aarch64
# (Arm64ComparisonTest). Compared are the directories, standard output and
# error and exit status of conversions of the example list and of lists of
# several hundred KiB (far more than one read or write buffer), kadrix-show's
# summary and its csv and json, an update of a directory in use, the settings
# that the same scripted /C stores and the directories that the configured
# copies write, and names outside ASCII (outside the ANSI code page on
# Windows).
#
# The native build: KADRIX (its kadrix, as linked), KADRIX_SHOW, KADRIX_MAKE_LIST
# (the benchmarks' list generator), KADRIX_EXAMPLES (the examples folder).
# The Windows build: KADRIX_EXE (its kadrix, as linked), KADRIX_SHOW_EXE,
# WINEPREFIX. The arm64 build: KADRIX_ARM64, KADRIX_SHOW_ARM64, and
# KADRIX_ARM64_EMULATOR, the command that runs its programs (words separated
# by spaces).
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WINE = shutil.which("wine") or "wine"
TIMEOUT = 240

# The lists: the example, then two from the generator, one of them with
# digits in the rows that are read and ignored.
GENERATED = {"big.lst": ["4000", "600000"], "digits.lst": ["--digits", "3000", "300000"]}
NEWER = ["3900", "590000"]
LISTS = ["boards.lst"] + list(GENERATED)

# Local prefix 2, long prefix 3, local code 044, long text kept, 9600 baud,
# even parity, 7 data bits, 2 stop bits, VT52, protocol k.
ANSWERS = ["2", "3", "044", "", "4", "1", "7", "2", "3", "k"]
CLOSING = "Changes is permanently written to "


def environment(name):
    value = os.environ.get(name, "")
    if not value:
        raise RuntimeError(name + " is not set")
    return value


# The names a run shows on standard error are UTF-8 in a UTF-8 locale, a
# Linux setting; compared as code page 866 bytes, which both builds write in
# the C locale.
C_LOCALE = dict(os.environ, LC_ALL="C")


def run(argv, cwd, stdin=None, env=None, new_session=False):
    """Runs argv in cwd, stdin the given bytes (none at all without them), in
    the C locale unless env is given."""
    return subprocess.run(argv, cwd=cwd, input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL,
                          capture_output=True, env=env if env is not None else C_LOCALE, timeout=TIMEOUT,
                          start_new_session=new_session)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def folder_contents(folder):
    """Every file of a folder, by name, with its bytes."""
    return {name: read(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def used_directory(data):
    """A directory as a user leaves it: three calls on every seventh entry
    from the fifth on, and the eleventh entry's own speed (57600 baud)."""
    b = bytearray(data)
    for i in range(4, (len(b) - 64) // 86, 7):
        b[64 + i * 86 + 64] = 3
    b[64 + 10 * 86 + 42] = 7
    return bytes(b)


class Comparisons:
    """The checks, for a subclass that says how to run the other build's
    programs: setUpOther, other_kadrix, other_show, other_configure and
    configured_name, the name of its configured copy."""

    @classmethod
    def setUpClass(cls):
        make_list = environment("KADRIX_MAKE_LIST")
        examples = environment("KADRIX_EXAMPLES")
        cls._dir = tempfile.TemporaryDirectory(prefix="kadrix-compare-")
        cls.addClassCleanup(cls._dir.cleanup)
        cls.dir = cls._dir.name
        # Each build's kadrix as it was linked, under the name it is installed
        # with: a copy the tests cannot configure by mistake.
        cls.native_kadrix = cls.program(environment("KADRIX"), "native", "kadrix")
        cls.native_show = environment("KADRIX_SHOW")
        cls.setUpOther()
        shutil.copyfile(os.path.join(examples, "boards.lst"), os.path.join(cls.dir, "boards.lst"))
        for name, args in list(GENERATED.items()) + [("newer.lst", NEWER)]:
            subprocess.run([make_list] + args + [os.path.join(cls.dir, name)], check=True, timeout=TIMEOUT)

    @classmethod
    def program(cls, built, folder, name):
        os.makedirs(os.path.join(cls.dir, folder))
        path = os.path.join(cls.dir, folder, name)
        shutil.copy2(built, path)
        return path

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="run-", dir=self.dir)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.mkdir(path)
        return path

    def copy_list(self, name, folder, as_name=None):
        shutil.copyfile(os.path.join(self.dir, name), os.path.join(folder, as_name or name))

    def assertSameRun(self, native, other, what):
        self.assertEqual(other.returncode, native.returncode, what + ": exit status")
        self.assertEqual(other.stdout, native.stdout, what + ": standard output")
        self.assertEqual(other.stderr, native.stderr, what + ": standard error")

    def convert_both(self, name):
        """Converts the list with both builds, each in a folder of its own;
        returns the two folders."""
        native, other = self.folder("native-" + name), self.folder("other-" + name)
        for folder in (native, other):
            self.copy_list(name, folder)
        native_run = run([self.native_kadrix, name, "out.fon"], native)
        other_run = self.other_kadrix([name, "out.fon"], other)
        self.assertSameRun(native_run, other_run, name)
        self.assertEqual(native_run.returncode, 0, native_run.stderr)
        return native, other

    def test_conversions_write_the_same_directories_and_output(self):
        for name in LISTS:
            with self.subTest(name):
                native, other = self.convert_both(name)
                directory = read(os.path.join(native, "out.fon"))
                self.assertGreater(len(directory), 64 + 86, "no entries")
                self.assertEqual(folder_contents(other), folder_contents(native))

    def test_summaries_csv_and_json_are_the_same(self):
        for name in LISTS:
            native, _ = self.convert_both(name)
            # The summary as code page 866 bytes (a UTF-8 locale is a Linux
            # setting); the formats for other programs, UTF-8 on both.
            for args in (["--raw"], ["--format=csv"], ["--format=json"]):
                with self.subTest(name=name, args=args):
                    native_run = run([self.native_show] + args + ["out.fon"], native)
                    self.assertEqual(native_run.returncode, 0, native_run.stderr)
                    self.assertSameRun(native_run, self.other_show(args + ["out.fon"], native), name)

    def test_an_update_of_a_used_directory_is_the_same(self):
        native, _ = self.convert_both("big.lst")
        used = used_directory(read(os.path.join(native, "out.fon")))
        runs, folders = [], []
        for side in ("native-update", "other-update"):
            folder = self.folder(side)
            write(os.path.join(folder, "TELIX.FON"), used)
            self.copy_list("newer.lst", folder)
            folders.append(folder)
        runs.append(run([self.native_kadrix, "--update", "newer.lst", "TELIX.FON"], folders[0]))
        runs.append(self.other_kadrix(["--update", "newer.lst", "TELIX.FON"], folders[1]))
        self.assertEqual(runs[0].returncode, 0, runs[0].stderr)
        self.assertSameRun(runs[0], runs[1], "the update")
        updated = folder_contents(folders[0])
        self.assertNotEqual(updated["TELIX.FON"], used, "the update changed nothing")
        self.assertEqual(folder_contents(folders[1]), updated)

    def configure_both(self):
        """The same scripted /C on a copy of each build's kadrix; returns the
        folders of the two configured copies."""
        native = self.folder("native-configured")
        program = os.path.join(native, "kadrix")
        shutil.copy2(self.native_kadrix, program)
        answers = "".join(a + "\n" for a in ANSWERS).encode()
        # Its own session: no controlling terminal, the answers from standard input.
        native_run = run([program, "/C"], native, stdin=answers, new_session=True)
        self.assertEqual(native_run.returncode, 0, native_run.stderr)
        self.assertTrue(native_run.stdout.endswith((CLOSING + program + "\n").encode()), native_run.stdout[-200:])
        other = self.folder("other-configured")
        self.other_configure(other)
        return native, other

    def test_scripted_configurations_store_the_same_settings(self):
        native, other = self.configure_both()
        # The first line names the executable.
        native_run = run([self.native_show, "--raw", "--settings", "kadrix"], native)
        self.assertEqual(native_run.returncode, 0, native_run.stderr)
        other_run = self.other_show(["--raw", "--settings", self.configured_name], other)
        self.assertEqual(other_run.returncode, 0, other_run.stderr)
        settings = native_run.stdout.split(b"\n", 1)[1]
        self.assertIn(b"9600 baud", settings)
        self.assertIn(b"044", settings)
        self.assertEqual(other_run.stdout.split(b"\n", 1)[1], settings)

    def test_configured_copies_convert_alike(self):
        native, other = self.configure_both()
        shipped, _ = self.convert_both("boards.lst")
        for folder in (native, other):
            self.copy_list("boards.lst", folder)
        native_run = run(["./kadrix", "boards.lst", "configured.fon"], native)
        self.assertEqual(native_run.returncode, 0, native_run.stderr)
        other_run = self.other_kadrix(["boards.lst", "configured.fon"], other, configured=True)
        self.assertSameRun(native_run, other_run, "the configured copies")
        configured = read(os.path.join(native, "configured.fon"))
        # The local code 044 and the speed are written into the entries.
        self.assertNotEqual(configured, read(os.path.join(shipped, "out.fon")), "the settings changed nothing")
        self.assertEqual(read(os.path.join(other, "configured.fon")), configured)

    def test_names_outside_ascii_reach_the_programs_whole(self):
        native, _ = self.convert_both("boards.lst")
        other = self.folder("other-named")
        self.copy_list("boards.lst", other, "список.lst")
        other_run = self.other_kadrix(["список.lst", "каталог.fon"], other)
        self.assertEqual(other_run.returncode, 0, other_run.stderr)
        self.assertEqual(sorted(os.listdir(other)), sorted(["список.lst", "каталог.fon"]))
        self.assertEqual(read(os.path.join(other, "каталог.fon")), read(os.path.join(native, "out.fon")))
        native_run = run([self.native_show, "--raw", "out.fon"], native)
        other_run = self.other_show(["--raw", "каталог.fon"], other)
        self.assertEqual(other_run.returncode, 0, other_run.stderr)
        self.assertEqual(other_run.stdout, native_run.stdout)


class WineComparisonTest(Comparisons, unittest.TestCase):
    configured_name = "kadrix.exe"

    @classmethod
    def setUpOther(cls):
        cls.exe = cls.program(environment("KADRIX_EXE"), "windows", "kadrix.exe")
        cls.show_exe = environment("KADRIX_SHOW_EXE")
        environment("WINEPREFIX")
        cls.env = dict(os.environ, WINEDEBUG="-all")

    def wine(self, argv, cwd):
        return run([WINE] + argv, cwd, env=self.env)

    def other_kadrix(self, args, cwd, configured=False):
        return self.wine([os.path.join(cwd, "kadrix.exe") if configured else self.exe] + args, cwd)

    def other_show(self, args, cwd):
        return self.wine([self.show_exe] + args, cwd)

    def other_configure(self, folder):
        shutil.copyfile(self.exe, os.path.join(folder, "kadrix.exe"))
        # The answer lines from a file in DOS line ends, and the output into
        # one, redirected inside Windows, as a script there does it.
        write(os.path.join(folder, "answers.txt"), "".join(a + "\r\n" for a in ANSWERS).encode())
        result = subprocess.run(["setsid", "-w", WINE, "cmd", "/c", "kadrix.exe /C < answers.txt > configure.out"],
                                cwd=folder, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=TIMEOUT)
        out = read(os.path.join(folder, "configure.out")).replace(b"\r\n", b"\n")
        self.assertEqual(result.returncode, 0, out[-200:] + result.stderr)
        # Wine shows the root of the Linux file system as drive Z:.
        path = "Z:" + os.path.join(folder, "kadrix.exe").replace("/", "\\")
        self.assertTrue(out.endswith((CLOSING + path + "\n").encode()), out[-200:])


class Arm64ComparisonTest(Comparisons, unittest.TestCase):
    configured_name = "kadrix"

    @classmethod
    def setUpOther(cls):
        cls.kadrix = cls.program(environment("KADRIX_ARM64"), "arm64", "kadrix")
        cls.show = environment("KADRIX_SHOW_ARM64")
        cls.emulator = environment("KADRIX_ARM64_EMULATOR").split()

    def other_kadrix(self, args, cwd, configured=False):
        return run(self.emulator + ["./kadrix" if configured else self.kadrix] + args, cwd)

    def other_show(self, args, cwd):
        return run(self.emulator + [self.show] + args, cwd)

    def other_configure(self, folder):
        program = os.path.join(folder, "kadrix")
        shutil.copy2(self.kadrix, program)
        answers = "".join(a + "\n" for a in ANSWERS).encode()
        result = run(self.emulator + [program, "/C"], folder, stdin=answers, new_session=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.endswith((CLOSING + program + "\n").encode()), result.stdout[-200:])


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)  # ctest shows the test as skipped
