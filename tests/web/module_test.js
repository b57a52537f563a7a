// The web page's module against the native program: the same lists (the
// benchmarks' generated ones in code page 866 and UTF-8, the example, lists
// it refuses), the same settings (stored by `kadrix /C` and typed into the
// form), the same old directories with the user's scripts, calls and
// settings; every run must give the program's status, standard output,
// standard error and directory, byte for byte.
"use strict";

const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const support = require("./support.js");

const P = support.paths();
const M = support.loadPageModule(P.page);
const form = support.moduleForm(M);
const shipped = Buffer.from(form.shipped, "hex");
const scratch = support.scratchFolder();

const headerSize = 64;
const entrySize = 86;

// ---- the settings ---------------------------------------------------------------

// The answer lines of two runs of /C, one per question before the toggles:
// local prefix 2, long prefix 3, local code 812, long prefix 8W, 9600 baud,
// even parity, 7 data bits, 2 stop bits, VT52, protocol k; then local
// prefix 9 (brought down to 4), long prefix 1, a local code of no dial
// character (emptied), long prefix "9W," (its dial characters 9W), 115200
// baud, space parity, 8 data bits, 1 stop bit, ANSI, protocol x.
const answersA = ["2", "3", "812", "8W", "4", "1", "7", "2", "3", "k"];
const answersB = ["9", "1", "-", "9W,", "8", "4", "8", "1", "5", "x"];
// The toggles, which /C reads as keys: set in the form, and in the copy at
// the block's offset.
const togglesA = [true, false, false, true, true];
const togglesB = [false, true, true, false, false];

/// A program and the form's block for the same settings.
function settingsPair(name, answers, toggles) {
    const lines = answers.map((a) => a + "\n").join("");
    const program = support.configuredCopy(P.kadrix, scratch, name, lines);
    const beforeToggles = support.blockFromForm(M, shipped, [...answers, null]);
    // /C stored what the form's boxes store for the same answers.
    const at = support.blockOffset(program, beforeToggles);
    const block = support.blockFromForm(M, beforeToggles, [], toggles);
    const image = fs.readFileSync(program);
    block.copy(image, at);
    fs.writeFileSync(program, image);
    return { name, program, block };
}

const settings = [
    { name: "shipped", program: P.kadrix, block: shipped },
    settingsPair("kadrix-a", answersA, togglesA),
    settingsPair("kadrix-b", answersB, togglesB),
];

// ---- the lists ----------------------------------------------------------------------

const lists = [];
function addList(name, bytes) {
    lists.push({ name: name + ".lst", bytes });
    lists.push({ name: name + "-utf8.lst", bytes: support.recode(bytes, "CP866", "UTF-8") });
}
const big = support.makeList(P.makeList, 600, 90000);
const newer = support.makeList(P.makeList, 580, 88000);
addList("boards", fs.readFileSync(path.join(P.source, "examples", "boards.lst")));
addList("big", big);
addList("digits", support.makeList(P.makeList, "--digits", 400, 60000));
addList("compact", support.makeList(P.makeList, "--compact", 500, 40000));
addList("nul", support.makeList(P.makeList, "--shape=nul", 200, 40000));
addList("cr", support.makeList(P.makeList, "--shape=cr", 200, 40000));
addList("long", support.makeList(P.makeList, "--shape=long", 40, 2500000));
// Cut short by 0x1A, with no end marker: what was converted is kept.
addList("eof", support.makeList(P.makeList, "--shape=eof", 200, 30000));
// More boards than a directory holds.
const tooMany = support.makeList(P.makeList, 33000, 0);
// No table at all, in a name of Cyrillic letters; a list saved in UTF-16;
// nothing.
lists.push({ name: "список.lst", bytes: Buffer.from("A list\r\nwith no table in it\r\n") });
lists.push({ name: "utf16.lst", bytes: support.recode(big.subarray(0, 20000), "CP866", "UTF-16") });
lists.push({ name: "empty.lst", bytes: Buffer.alloc(0) });

// ---- one run, both ways -------------------------------------------------------------

/// The entries the module listed, against the directory's bytes read at
/// the format's offsets.
function expectEntries(entries, directory) {
    const cp866 = new TextDecoder("ibm866");
    const shown = (bytes) => Array.from(bytes, (b) => (b < 0x20 || b === 0x7f ?
        "\\x" + b.toString(16).toUpperCase().padStart(2, "0") : cp866.decode(Uint8Array.of(b)))).join("");
    const text = (bytes) => shown(bytes.subarray(0, bytes.indexOf(0) < 0 ? bytes.length : bytes.indexOf(0)));
    assert.strictEqual(entries.length, (directory.length - headerSize) / entrySize);
    entries.forEach((e, i) => {
        const b = directory.subarray(headerSize + i * entrySize, headerSize + (i + 1) * entrySize);
        const want = {
            name: text(b.subarray(0, 25)), number: text(b.subarray(25, 42)), script: text(b.subarray(46, 58)),
            last_call: shown(b.subarray(58, 64)), calls: b.readUInt16LE(64), dial_prefix: b[71],
            info: text(b.subarray(72, 86)),
        };
        for (const [field, value] of Object.entries(want))
            assert.strictEqual(e[field], value, `entry ${i + 1}, ${field}`);
        const separator = b.subarray(0, 42).every((c) => c === 0x2a);
        assert.strictEqual(e.kind === "separator", separator, `entry ${i + 1} is a separator`);
        assert.ok(["separator", "heading", "blank", "phone"].includes(e.kind), `entry ${i + 1}: ${e.kind}`);
    });
}

/// Runs the case natively and in the module and checks that they agree;
/// returns both runs.
function agree(c) {
    const native = support.nativeRun(c.settings.program, c);
    const page = support.moduleRun(M, { ...c, block: c.settings.block });
    assert.strictEqual(page.status, native.status, "the exit status");
    support.assertSameBytes(page.out, native.out, "standard output");
    support.assertSameBytes(page.err, native.err, "standard error");
    if (page.directory) {
        assert.ok(native.file, "kadrix wrote a directory too");
        support.assertSameBytes(page.directory, native.file, "the directory");
        expectEntries(page.entries, page.directory);
    } else if (c.old) {
        support.assertSameBytes(native.file, c.old, "the old directory, which kadrix left");
    } else {
        assert.strictEqual(native.file, null, "kadrix wrote no directory either");
        assert.deepStrictEqual(page.entries, []);
    }
    return { native, page };
}

// ---- the tests --------------------------------------------------------------------------

test("the page is one file of at most 400 KB that loads nothing else", () => {
    const html = fs.readFileSync(P.page, "utf8");
    assert.ok(html.length <= 400000, `kadrix.html is ${html.length} bytes`);
    // No script, style sheet, image or frame of another file; the module is
    // in the page.
    const loads = html.match(/<(script|img|iframe|link|source|embed|object)\b[^>]*\b(src|href|data)=[^>]*>/gi);
    assert.deepStrictEqual(loads, null, "elements that load another file");
    const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => m[1]).join("");
    assert.ok(styles.length > 0 && !/@import|url\(/i.test(styles), "the style sheet loads nothing");
    assert.match(html, /data:application\/octet-stream;base64,AGFzbQ/, "the WebAssembly module is embedded");
});

test("the form asks what kadrix /C asks, in its words, ranges and menus", () => {
    assert.deepStrictEqual(form.fields.map((f) => f.name), [
        "Telix prefix for local calls", "Telix prefix for long calls", "Your local code",
        "Phone prefix for long calls", "Your modem speed", "Parity", "Data bits", "Stop bits",
        "Terminal emulation", "Default protocol", "Toggles"]);
    assert.deepStrictEqual(form.fields.map((f) => f.kind), [
        "number", "number", "dial_text", "dial_text", "number", "number", "number", "number", "number", "letter",
        "toggles"]);
    assert.deepStrictEqual(form.fields.map((f) => f.kind === "number" ? [f.min, f.max] : null), [
        [1, 4], [1, 4], null, null, [0, 8], [0, 4], [7, 8], [1, 2], [0, 5], null, null]);
    assert.deepStrictEqual(form.fields[4].menu,
                           ["300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"]);
    assert.deepStrictEqual(form.fields[5].menu, ["None", "Even", "Odd", "Mark", "Space"]);
    assert.deepStrictEqual(form.fields[8].menu, ["TTY", "ANSI-BBS", "VT102", "VT52", "AVATAR", "ANSI"]);
    assert.deepStrictEqual(form.toggles, ["Local echo", "Add line feed", "Received BS",
                                          "On BS send BS (Y) or DEL (N)", "Strip high bits"]);
    assert.strictEqual(form.fields[2].width, 9);
    // Each question's words are in what the program's dialogue prints.
    const program = path.join(scratch, "kadrix-asked");
    fs.copyFileSync(P.kadrix, program);
    const asked = support.configure(program, "\n".repeat(10));
    for (const words of [...form.fields.filter((f) => f.kind !== "toggles").map((f) => f.name), ...form.toggles])
        assert.ok(asked.includes(words), `kadrix /C asks "${words}"`);
    for (const menu of [form.fields[4].menu, form.fields[5].menu, form.fields[8].menu])
        menu.forEach((name, v) => assert.match(asked, new RegExp(`^${v} - ${name}\\b`, "m")));
});

test("the shipped settings are the block the program ships with", () => {
    // Local prefix 1, long prefix 1, local code 095, long prefix 8W, 2400
    // baud, no parity, 8 data bits, 1 stop bit, ANSI-BBS, Z, no toggle bit.
    const want = Buffer.alloc(29);
    want[0] = 1, want[1] = 1, want.write("095", 2), want.write("8W", 12);
    want[22] = 2, want[23] = 0, want[24] = 8, want[25] = 1, want[26] = 1, want[27] = 0x5a, want[28] = 0;
    support.assertSameBytes(shipped, want, "the shipped block");
    assert.deepStrictEqual(support.formValues(M, shipped),
                           [1, 1, "095", "8W", 2, 0, 8, 1, 1, "Z", [false, false, true, true, false]]);
});

test("the form's boxes store what kadrix /C stores for the same answers", () => {
    // settingsPair found each block, as the form made it, in the copy /C
    // configured; here what the form shows for them.
    assert.deepStrictEqual(support.formValues(M, settings[1].block),
                           [2, 3, "812", "8W", 4, 1, 7, 2, 3, "K", togglesA]);
    assert.deepStrictEqual(support.formValues(M, settings[2].block),
                           [4, 1, "", "9W", 8, 4, 8, 1, 5, "X", togglesB]);
    // The toggles' bits at their offset: echo (bit 0), received BS (bit 2,
    // set by N), BS sends DEL (bit 3, set by N), strip high bits (bit 4).
    assert.strictEqual(settings[1].block[28], 0x01 | 0x04 | 0x10);
    assert.strictEqual(settings[2].block[28], 0x02 | 0x08);
});

test("an empty box keeps a number or letter and empties a text", () => {
    const block = support.blockFromForm(M, settings[1].block, ["", "", "", "", "", "", "", "", "", ""]);
    const want = Buffer.from(settings[1].block);
    want.fill(0, 2, 12);
    want.fill(0, 12, 22);
    support.assertSameBytes(block, want, "the block after empty boxes");
    // Eleven dial characters: the first nine are kept, the tenth byte stays zero.
    const long = support.blockFromForm(M, shipped, [null, null, "(095) 123-45-67-89"]);
    assert.strictEqual(long.subarray(2, 12).toString("latin1"), "095123456\0");
});

test("conversions give the program's bytes and words", () => {
    let converted = 0;
    for (const list of lists) {
        for (const s of settings) {
            const c = { list: list.bytes, listName: list.name, outName: "TELIX.FON", settings: s };
            try {
                const { page } = agree(c);
                if (page.status === 0)
                    ++converted;
            } catch (e) {
                e.message = `${list.name} with the ${s.name} settings: ${e.message}`;
                throw e;
            }
        }
    }
    // Most lists convert; the refused ones are checked as well.
    assert.ok(converted >= 40, `${converted} conversions ended with status 0`);
    const many = agree({ list: tooMany, listName: "many.lst", outName: "many.fon", settings: settings[0] });
    assert.strictEqual(many.page.status, 1);
    assert.strictEqual(many.page.directory.length, headerSize + 32767 * entrySize);
});

test("updates keep the user's data as the program does", () => {
    const converted = support.nativeRun(P.kadrix, { list: big, listName: "big.lst", outName: "TELIX.FON" });
    assert.strictEqual(converted.status, 0);
    const old = support.livedIn(converted.file);
    const newerUtf8 = support.recode(newer, "CP866", "UTF-8");
    const cases = [];
    for (const s of settings) {
        cases.push({ what: "a newer list", list: newer, listName: "newer.lst", old, outName: "TELIX.FON",
                     settings: s });
        cases.push({ what: "the same list", list: big, listName: "big.lst", old, outName: "TELIX.FON", settings: s });
    }
    cases.push({ what: "a newer list in UTF-8", list: newerUtf8, listName: "newer.lst", old,
                 outName: "каталог.fon", settings: settings[0] });
    let kept = 0;
    let updated;
    for (const c of cases) {
        try {
            const { page } = agree(c);
            assert.strictEqual(page.status, 0);
            assert.ok(page.err.length > 0, "the update reports what it did");
            if (page.entries.some((e) => e.script === "ALPHA.SLT" && e.last_call === "261201") &&
                page.entries.some((e) => e.name === "Typed by hand" && e.calls === 1))
                ++kept;
            if (c.listName === "newer.lst" && c.settings === settings[0] && c.outName === "TELIX.FON")
                updated = page.directory;
        } catch (e) {
            e.message = `${c.what} with the ${c.settings.name} settings: ${e.message}`;
            throw e;
        }
    }
    assert.strictEqual(kept, cases.length, "every update kept the script and the typed board");
    // Updated again from the same list: up to date, the same bytes.
    const again = agree({ list: newer, listName: "newer.lst", old: updated, outName: "TELIX.FON",
                          settings: settings[0] });
    support.assertSameBytes(again.page.directory, updated, "the directory updated again");
});

test("directories and lists an update refuses are refused with the program's words", () => {
    const converted = support.nativeRun(P.kadrix, { list: big, listName: "big.lst", outName: "TELIX.FON" });
    const old = support.livedIn(converted.file);
    const encrypted = Buffer.from(old);
    encrypted[8] = 1;
    const badMagic = Buffer.from(old);
    badMagic[0] ^= 0xff;
    const badCount = Buffer.from(old);
    badCount.writeUInt16LE(3, 6);
    const cases = [
        { what: "an encrypted directory", old: encrypted, list: newer },
        { what: "no directory's magic", old: badMagic, list: newer },
        { what: "a count of entries that is not the file's", old: badCount, list: newer },
        { what: "a directory cut inside an entry", old: old.subarray(0, old.length - 10), list: newer },
        { what: "an empty file", old: Buffer.alloc(0), list: newer },
        { what: "text", old: Buffer.from("not a directory\r\n"), list: newer },
        { what: "a list cut short", old, list: lists.find((l) => l.name === "eof.lst").bytes },
        { what: "a list without a table", old, list: lists.find((l) => l.name === "список.lst").bytes },
        { what: "a list of more entries than a directory holds", old, list: tooMany },
    ];
    for (const c of cases) {
        try {
            const { page } = agree({ ...c, listName: "new.lst", outName: "TELIX.FON", settings: settings[0] });
            assert.strictEqual(page.status, 1, "the exit status");
            assert.strictEqual(page.directory, null, "nothing is kept");
        } catch (e) {
            e.message = `${c.what}: ${e.message}`;
            throw e;
        }
    }
});
