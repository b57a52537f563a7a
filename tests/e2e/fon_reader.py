#!/usr/bin/env python3
"""Prints a Telix dialing directory field by field, one line per entry.

A reader of its own, written from the format's field table and sharing no
code with the program, so that a result read back through it can catch a
field the program puts at a wrong offset. Texts are shown in UTF-8 from code
page 866; the line settings and the user's fields as numbers and text.

Usage: fon_reader.py FILE
"""

import struct
import sys

HEADER_SIZE = 64
ENTRY_SIZE = 86

# (name, offset, width, kind): the entry's fields in the order of the file.
FIELDS = [
    ("name", 0, 25, "text"),
    ("number", 25, 17, "text"),
    ("baud", 42, 1, "byte"),
    ("parity", 43, 1, "byte"),
    ("data", 44, 1, "byte"),
    ("stop", 45, 1, "byte"),
    ("script", 46, 12, "text"),
    ("last_call", 58, 6, "raw"),
    ("calls", 64, 2, "le16"),
    ("terminal", 66, 1, "byte"),
    ("protocol", 67, 1, "char"),
    ("toggles", 68, 1, "byte"),
    ("spare", 69, 2, "le16"),
    ("dial", 71, 1, "byte"),
    ("info", 72, 14, "text"),
]
assert sum(width for _, _, width, _ in FIELDS) == ENTRY_SIZE


def text(raw):
    return raw.split(b"\0", 1)[0].decode("cp866")


def field_value(entry, offset, width, kind):
    raw = entry[offset:offset + width]
    if kind == "text":
        return text(raw)
    if kind == "raw":
        return raw.decode("cp866")
    if kind == "le16":
        return str(struct.unpack("<H", raw)[0])
    if kind == "char":
        return raw.decode("latin-1")
    return str(raw[0])


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, total = struct.unpack("<IHH", data[:8])
    print("magic %08X version %d entries %d length %d" % (magic, version, total, len(data)))
    for i in range(total):
        entry = data[HEADER_SIZE + i * ENTRY_SIZE:HEADER_SIZE + (i + 1) * ENTRY_SIZE]
        values = ["%s=%s" % (name, field_value(entry, offset, width, kind))
                  for name, offset, width, kind in FIELDS]
        print("%d: %s" % (i + 1, "|".join(values)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
