#!/usr/bin/env python3
# Runs of `kadrix-show --format=csv` and `--format=json` on directories built
# byte by byte here, the output read back with Python's own csv and json
# modules and compared with a reading of the same bytes written from the
# directory format's field table (not the program's reader).
#
# KADRIX_SHOW names the binary, KADRIX_VERSION the version it should print.
# With KADRIX_SHOW_EXE (the Windows build) and WINEPREFIX set, the Windows
# build runs under wine on the same directories and must print the same
# bytes (WineShowFormatsTest); without them that class is skipped.
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

KADRIX_SHOW = os.environ.get("KADRIX_SHOW", "")
KADRIX_VERSION = os.environ.get("KADRIX_VERSION", "")
KADRIX_SHOW_EXE = os.environ.get("KADRIX_SHOW_EXE", "")
WINE = shutil.which("wine") or "wine"

HEADER = 64
ENTRY = 86
MAGIC = b"\x1a\x29\x2b\x2e"

# The fields of the csv and json formats, in their order.
FIELDS = ["index", "kind", "name", "number", "baud_index", "baud", "parity", "parity_name", "data_bits",
          "stop_bits", "script", "last_call", "last_call_valid", "total_calls", "terminal", "terminal_name",
          "protocol", "toggles", "local_echo", "add_line_feed", "received_bs", "on_bs_send_bs", "strip_high_bits",
          "dial_prefix_no", "info", "raw"]

BAUDS = [300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200]
PARITIES = ["None", "Even", "Odd", "Mark", "Space"]
TERMINALS = ["TTY", "ANSI-BBS", "VT102", "VT52", "AVATAR", "ANSI"]


def header(count, version=1):
    return MAGIC + struct.pack("<HH", version, count) + bytes(56)


def field(text, width):
    assert len(text) <= width
    return text + bytes(width - len(text))


def entry(name=b"", number=b"", info=b"", script=b"", last_call=b"      ", calls=0, baud=2, parity=0, data=8,
          stop=1, terminal=1, protocol=b"Z", toggles=0, dial=1, spare=b"\0\0"):
    """An entry from its fields, at the offsets of the format's field table."""
    e = (field(name, 25) + field(number, 17) + bytes([baud, parity, data, stop]) + field(script, 12) + last_call +
         struct.pack("<H", calls) + bytes([terminal]) + protocol + bytes([toggles]) + spare + bytes([dial]) +
         field(info, 14))
    assert len(e) == ENTRY
    return e


SEPARATOR = entry(name=b"*" * 25, number=b"*" * 17)
BLANK = entry()


def text_of(raw):
    """A text field: its bytes up to the first zero, in code page 866."""
    return raw.split(b"\0", 1)[0].decode("cp866")


def expected_entries(data):
    """Every whole entry of a directory's bytes, as the formats give it."""
    raws = [data[at:at + ENTRY] for at in range(HEADER, len(data) - ENTRY + 1, ENTRY)]
    kinds = []
    for raw in raws:
        if raw[:42] == b"*" * 42:
            kinds.append("separator")
        elif not text_of(raw[0:25]) and not text_of(raw[25:42]) and not text_of(raw[72:86]):
            kinds.append("blank")
        else:
            kinds.append("phone")
    for i in range(1, len(raws) - 1):
        if kinds[i] != "separator" and kinds[i - 1] == "separator" and kinds[i + 1] == "separator":
            kinds[i] = "heading"
    entries = []
    for i, raw in enumerate(raws):
        last_call = raw[58:64]
        toggles = raw[68]
        entries.append({
            "index": i + 1,
            "kind": kinds[i],
            "name": text_of(raw[0:25]),
            "number": text_of(raw[25:42]),
            "baud_index": raw[42],
            "baud": BAUDS[raw[42]] if raw[42] < len(BAUDS) else None,
            "parity": raw[43],
            "parity_name": PARITIES[raw[43]] if raw[43] < len(PARITIES) else None,
            "data_bits": raw[44],
            "stop_bits": raw[45],
            "script": text_of(raw[46:58]),
            "last_call": last_call.decode("cp866"),
            "last_call_valid": last_call.isdigit() or last_call == b"      ",
            "total_calls": raw[64] | raw[65] << 8,
            "terminal": raw[66],
            "terminal_name": TERMINALS[raw[66]] if raw[66] < len(TERMINALS) else None,
            "protocol": raw[67:68].decode("cp866"),
            "toggles": toggles,
            # Each toggle as the dialogue's answer Y; bits 2 and 3 are set by N.
            "local_echo": bool(toggles & 0x01),
            "add_line_feed": bool(toggles & 0x02),
            "received_bs": not toggles & 0x04,
            "on_bs_send_bs": not toggles & 0x08,
            "strip_high_bits": bool(toggles & 0x10),
            "dial_prefix_no": raw[71],
            "info": text_of(raw[72:86]),
            "raw": raw.hex().upper(),
        })
    return entries


def as_csv_cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


# A directory as a conversion writes it: a heading group and two boards.
PLAIN = (header(6) + SEPARATOR + entry(name="Москва".encode("cp866"), number=b"XXX-XXXX") + SEPARATOR + BLANK +
         entry(name=b"Alpha BBS", number=b"1234567", info=b"21, 09") +
         entry(name=b"Far Board", number=b"8W8123151701", info=b"9, None"))

# Entries with everything a text or a number can hold: quotes, commas, line
# ends and other control bytes, letters of the code page, box characters
# and 0xFF; fields that fill their width; bytes after the first zero (not
# part of the text); values outside the format's ranges; the user's fields.
ODD_ENTRIES = [
    entry(name=b'Say "hi", then\r\nleave', number=b"12,34;56\"78", info=b"\x01\x1b[0m\x7f\t"),
    entry(name="Станция №1 ╔═╗".encode("cp866") + b"\xff", number=b"9" * 17, info=b"I" * 14, script=b"LOGIN.SLT",
          last_call=b"122526", calls=65535, baud=8, parity=4, data=7, stop=2, terminal=5, protocol=b"X",
          toggles=0x1F, dial=4),
    entry(name=b"Junk\0after zero", number=b"1\0" + b"x" * 15, info=b"\0secret", script=b"A" * 12,
          last_call=b"12/25 ", calls=300, baud=9, parity=5, data=0, stop=0, terminal=6, protocol=b"\0",
          toggles=0xE0, dial=0, spare=b"\xaa\x55"),
    entry(name=b"Dates", number=b"1", last_call=b"\0\0\0\0\0\0", protocol="М".encode("cp866"), toggles=0xFF,
          dial=255, baud=255, parity=255, data=255, stop=255, terminal=255),
    entry(name=b"Password", number=b"555", info=b"swordfish", last_call=b"1225 6", protocol=b'"'),
    entry(name=b"\\backslash\\", number=b"\\", info=b"a\\u0041", last_call=b" 12252", protocol=b"\\"),
]
ODD = header(len(ODD_ENTRIES) + 3) + SEPARATOR + entry(name=b"Heading, odd", info=b"x") + SEPARATOR + b"".join(
    ODD_ENTRIES)

# Damaged and odd directories: (name, bytes). The formats show them as far as
# they go and end with the status and messages of the summary.
DIRECTORIES = [
    ("plain.fon", PLAIN),
    ("odd.fon", ODD),
    ("empty.fon", header(0)),
    ("version.fon", header(6, version=7) + PLAIN[HEADER:]),
    ("counts-more.fon", header(9) + PLAIN[HEADER:]),
    ("counts-fewer.fon", header(2) + PLAIN[HEADER:]),
    ("cut.fon", PLAIN[:HEADER + 4 * ENTRY + 50]),
    ("headings-only.fon", header(2) + SEPARATOR + SEPARATOR),
    ("lone-heading.fon", header(3) + entry(name=b"Top") + SEPARATOR + entry(name=b"Bottom")),
    ("many.fon", header(1500) + entry(name=b"Board", number=b"1", info=b"1, 2") * 1500),
]

# Header byte 8 set: Telix encrypted the directory.
ENCRYPTED = PLAIN[:8] + b"\x01" + PLAIN[9:]

# Files that are no directory: nothing on standard output, status 1.
REFUSED = [
    ("short.fon", PLAIN[:HEADER - 1]),
    ("encrypted.fon", ENCRYPTED),
    ("magic.fon", b"\x1a\x29\x2b\x2f" + PLAIN[4:]),
    ("text.fon", b"Boards\r\n" * 40),
]


def run(program, args, cwd, env=None):
    return subprocess.run([program] + args, cwd=cwd, capture_output=True, env=env, timeout=60)


class ShowFormatsTest(unittest.TestCase):

    def setUp(self):
        if not KADRIX_SHOW:
            self.fail("KADRIX_SHOW is not set")
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        for name, data in DIRECTORIES + REFUSED:
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        self._dir.cleanup()

    def show(self, *args, env=None):
        return run(KADRIX_SHOW, list(args), self.dir, env)

    def check_csv(self, data, out):
        self.assertTrue(out.endswith(b"\r\n"), out[-20:])
        rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
        self.assertEqual(rows[0], FIELDS)
        expected = [[as_csv_cell(e[f]) for f in FIELDS] for e in expected_entries(data)]
        self.assertEqual(len(rows) - 1, len(expected))
        for row, want in zip(rows[1:], expected):
            self.assertEqual(row, want)

    def check_json(self, data, out):
        doc = json.loads(out.decode("utf-8"))
        count, = struct.unpack_from("<H", data, 6)
        version, = struct.unpack_from("<H", data, 4)
        self.assertEqual(list(doc), ["schema", "header_version", "entry_total", "trailing_bytes", "entries",
                                     "header_raw", "trailing_raw"])
        self.assertEqual(doc["schema"], 1)
        self.assertEqual(doc["header_version"], version)
        self.assertEqual(doc["entry_total"], count)
        self.assertEqual(doc["trailing_bytes"], (len(data) - HEADER) % ENTRY)
        self.assertEqual(doc["header_raw"], data[:HEADER].hex().upper())
        trailing = (len(data) - HEADER) % ENTRY
        self.assertEqual(doc["trailing_raw"], data[len(data) - trailing:].hex().upper())
        expected = expected_entries(data)
        self.assertEqual(len(doc["entries"]), len(expected))
        for got, want in zip(doc["entries"], expected):
            self.assertEqual(list(got), FIELDS)
            self.assertEqual(got, want)
            # Numbers are numbers and truth values are truth values.
            for name, value in want.items():
                self.assertIs(type(got[name]), type(value), name)

    def test_every_field_of_every_entry_against_the_bytes(self):
        for name, data in DIRECTORIES:
            with self.subTest(name):
                text = self.show(name)
                for fmt, check in (("csv", self.check_csv), ("json", self.check_json)):
                    r = self.show("--format=" + fmt, name)
                    check(data, r.stdout)
                    # The same exit status and messages as the summary.
                    self.assertEqual((r.returncode, r.stderr), (text.returncode, text.stderr), fmt)

    def test_damaged_directories_fail_as_the_summary_does(self):
        expected = {
            "plain.fon": (0, b""),
            "version.fon": (1, b"kadrix-show: version.fon: header version 7 (a dialing directory is version 1)\n"),
            "counts-more.fon": (1, b"kadrix-show: counts-more.fon: the header counts 9 entries, the file holds 6\n"),
            "cut.fon": (1, b"kadrix-show: cut.fon: the header counts 6 entries, the file holds 4\n"
                        b"kadrix-show: cut.fon: 50 bytes after the last whole entry\n"),
        }
        for name, (status, err) in expected.items():
            for fmt in ("csv", "json"):
                with self.subTest(name=name, format=fmt):
                    r = self.show("--format=" + fmt, name)
                    self.assertEqual((r.returncode, r.stderr), (status, err))

    def test_files_that_are_no_directory_print_nothing(self):
        for name, _ in REFUSED + [("missing.fon", None)]:
            text = self.show(name)
            self.assertEqual(text.returncode, 1)
            for fmt in ("csv", "json"):
                with self.subTest(name=name, format=fmt):
                    r = self.show("--format", fmt, name)
                    self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", text.stderr))

    def test_json_gives_every_byte_to_rebuild_the_file(self):
        # The header's bytes, each entry's "raw" and the trailing bytes, put
        # back together, are the file byte for byte, damaged ones too.
        for name, data in DIRECTORIES:
            with self.subTest(name):
                doc = json.loads(self.show("--format=json", name).stdout.decode("utf-8"))
                rebuilt = (bytes.fromhex(doc["header_raw"]) + b"".join(bytes.fromhex(e["raw"]) for e in doc["entries"]) +
                           bytes.fromhex(doc["trailing_raw"]))
                self.assertEqual(rebuilt, data)
                with open(os.path.join(self.dir, "rebuilt.fon"), "wb") as f:
                    f.write(rebuilt)
                self.assertEqual(self.show("rebuilt.fon").stdout, self.show(name).stdout)

    def test_csv_gives_every_entrys_bytes(self):
        rows = list(csv.DictReader(io.StringIO(self.show("--format=csv", "odd.fon").stdout.decode("utf-8"),
                                               newline="")))
        self.assertEqual(b"".join(bytes.fromhex(r["raw"]) for r in rows), ODD[HEADER:])

    def test_text_is_utf8_whatever_the_locale(self):
        outputs = set()
        for locale in (None, "C", "POSIX", "C.UTF-8", "xx_XX.UTF-8", "ru_RU.KOI8-R"):
            env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
            if locale:
                env["LC_ALL"] = locale
            for fmt in ("csv", "json"):
                r = self.show("--format=" + fmt, "odd.fon", env=env)
                self.assertEqual(r.returncode, 0)
                outputs.add((fmt, r.stdout))
        self.assertEqual(len(outputs), 2)
        for fmt, out in outputs:
            self.assertIn("Станция №1 ╔═╗\u00a0".encode("utf-8"), out)

    def test_empty_directory(self):
        self.assertEqual(self.show("--format=csv", "empty.fon").stdout, (",".join(FIELDS) + "\r\n").encode())
        self.assertEqual(
            self.show("--format=json", "empty.fon").stdout,
            b'{\n  "schema": 1,\n  "header_version": 1,\n  "entry_total": 0,\n  "trailing_bytes": 0,\n'
            b'  "entries": [],\n  "header_raw": "' + header(0).hex().upper().encode() + b'",\n  "trailing_raw": ""\n}\n')

    def test_the_json_layout_is_one_entry_to_a_line(self):
        out = self.show("--format=json", "plain.fon").stdout.decode("utf-8")
        lines = out.split("\n")
        self.assertEqual(lines[:6], ["{", '  "schema": 1,', '  "header_version": 1,', '  "entry_total": 6,',
                                     '  "trailing_bytes": 0,', '  "entries": ['])
        self.assertEqual(lines[-5:], ["  ],", '  "header_raw": "%s",' % PLAIN[:HEADER].hex().upper(),
                                      '  "trailing_raw": ""', "}", ""])
        self.assertEqual(len(lines), 6 + 6 + 5)
        self.assertEqual(
            lines[10],
            '    {"index": 5, "kind": "phone", "name": "Alpha BBS", "number": "1234567", "baud_index": 2, '
            '"baud": 2400, "parity": 0, "parity_name": "None", "data_bits": 8, "stop_bits": 1, "script": "", '
            '"last_call": "      ", "last_call_valid": true, "total_calls": 0, "terminal": 1, '
            '"terminal_name": "ANSI-BBS", "protocol": "Z", "toggles": 0, "local_echo": false, '
            '"add_line_feed": false, "received_bs": true, "on_bs_send_bs": true, "strip_high_bits": false, '
            '"dial_prefix_no": 1, "info": "21, 09", "raw": "%s"},' % PLAIN[HEADER + 4 * ENTRY:HEADER + 5 * ENTRY].hex().upper())

    def test_csv_quotes_only_what_needs_it(self):
        lines = self.show("--format=csv", "odd.fon").stdout.split(b"\r\n")
        # A quote, a comma or a control byte quotes the cell; a quote is doubled.
        self.assertEqual(lines[4], b'4,phone,"Say ""hi"", then')
        self.assertEqual(lines[5], b'leave","12,34;56""78",2,2400,0,None,8,1,,      ,true,0,1,ANSI-BBS,Z,0,'
                         b'false,false,true,true,false,1,"\x01\x1b[0m\x7f\t",' + ODD_ENTRIES[0].hex().upper().encode())

    def test_version_and_wrong_command_lines(self):
        r = self.show("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, ("kadrix-show %s\n" % KADRIX_VERSION).encode(), b""))
        for args, message in [
            (["--format=xml", "plain.fon"], b"kadrix-show: unknown format xml (text, csv or json)\n"),
            (["--format=", "plain.fon"], b"kadrix-show: unknown format  (text, csv or json)\n"),
            (["plain.fon", "--format"], b"kadrix-show: --format needs a format: text, csv or json\n"),
            (["--raw", "--format=csv", "plain.fon"],
             b"kadrix-show: --raw is for the summary: csv and json are always in UTF-8\n"),
            (["--format=json", "--settings"], b"kadrix-show: --format=json shows directories, not --settings\n"),
            (["--format=csv"], b""),
            (["--format=csv", "plain.fon", "odd.fon"], b""),
        ]:
            with self.subTest(args):
                r = self.show(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertTrue(r.stderr.startswith(message + b"Usage: kadrix-show "), r.stderr)
        # The summary is the text format.
        self.assertEqual(self.show("--format=text", "plain.fon").stdout, self.show("plain.fon").stdout)


@unittest.skipUnless(KADRIX_SHOW_EXE and os.environ.get("WINEPREFIX"), "KADRIX_SHOW_EXE and WINEPREFIX are not set")
class WineShowFormatsTest(unittest.TestCase):

    def test_windows_build_prints_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as d:
            for name, data in DIRECTORIES + REFUSED:
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            env = dict(os.environ, WINEDEBUG="-all")
            for name, _ in DIRECTORIES + REFUSED:
                for fmt in ("csv", "json"):
                    with self.subTest(name=name, format=fmt):
                        linux = run(KADRIX_SHOW, ["--format=" + fmt, name], d)
                        windows = run(WINE, [KADRIX_SHOW_EXE, "--format=" + fmt, name], d, env)
                        self.assertEqual(windows.stdout, linux.stdout)
                        self.assertEqual(windows.returncode, linux.returncode)
                        self.assertEqual(windows.stderr, linux.stderr)


if __name__ == "__main__":
    unittest.main()
