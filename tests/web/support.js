// What the web page's tests share: the page's module loaded into node, runs
// of the native kadrix in a folder of their own, the benchmarks' lists, and
// byte comparisons that say where two files differ.
"use strict";

const assert = require("node:assert");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vm = require("node:vm");

/// The value of an environment variable the test's CMake file sets; stops
/// the test with what to do when it is not there.
function setting(name) {
    const value = process.env[name];
    if (!value)
        throw new Error(`${name} is not set: run the test through ctest (ctest --preset web)`);
    return value;
}

/// A file the test needs, which must exist; fix tells how to make it.
function needFile(file, fix) {
    if (!fs.existsSync(file))
        throw new Error(`${file} does not exist: ${fix}`);
    return file;
}

const nativeFix = "build the native program first (cmake --preset default && cmake --build --preset default), " +
    "or point KADRIX_NATIVE_BUILD_DIR at a native build";

/// The paths every test uses.
function paths() {
    const native = setting("KADRIX_NATIVE_BUILD_DIR");
    return {
        page: needFile(setting("KADRIX_PAGE"), "build the page (cmake --build --preset web)"),
        kadrix: needFile(path.join(native, "tests", "kadrix-pristine"), nativeFix),
        makeList: needFile(path.join(native, "bench", "make_list"), nativeFix),
        source: setting("KADRIX_SOURCE_DIR"),
    };
}

/// A fresh folder, removed when the process ends.
function scratchFolder(prefix = "kadrix-web-") {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

/// The page's WebAssembly module, run in node as the page runs it: the
/// script of kadrix.html that Emscripten wrote, in a context of its own.
function loadPageModule(pagePath) {
    const html = fs.readFileSync(pagePath, "utf8");
    const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    const emitted = scripts.filter((s) => s.includes("WebAssembly"));
    assert.strictEqual(emitted.length, 1, "kadrix.html holds one script with the module");
    let ready = false;
    const context = vm.createContext({
        Module: { onRuntimeInitialized: () => { ready = true; } },
        WebAssembly, TextDecoder, TextEncoder, atob, console, performance, setTimeout, clearTimeout,
    });
    vm.runInContext(emitted[0], context, { filename: "kadrix.html" });
    assert.ok(ready, "the module started while its script ran");
    return context.Module;
}

/// Copies the arguments that are bytes (Uint8Array, Buffer) or texts into
/// the module's memory, calls fn, frees them; returns what fn returned.
function callModule(M, fn, ...args) {
    const held = [];
    const raw = args.map((a) => {
        if (typeof a === "string")
            a = Buffer.from(a + "\0", "utf8");
        if (a instanceof Uint8Array) {
            const p = M._malloc(Math.max(a.length, 1));
            M.HEAPU8.set(a, p);
            held.push(p);
            return p;
        }
        return a;
    });
    try {
        return fn(...raw);
    } finally {
        held.forEach((p) => M._free(p));
    }
}

/// The form's description: fields, toggles, the shipped block.
function moduleForm(M) {
    return JSON.parse(M.UTF8ToString(M._kadrix_form()));
}

/// The block after the form's boxes got answers (one per field, in order,
/// null for none) and the toggles the values given (true, false, or null).
function blockFromForm(M, start, answers, toggles = []) {
    const p = M._malloc(start.length);
    M.HEAPU8.set(start, p);
    answers.forEach((answer, i) => {
        if (answer !== null)
            callModule(M, (a) => M._kadrix_form_answer(p, i, a), answer);
    });
    toggles.forEach((yes, t) => {
        if (yes !== null)
            M._kadrix_form_toggle(p, t, yes ? 1 : 0);
    });
    const block = Buffer.from(M.HEAPU8.slice(p, p + start.length));
    M._free(p);
    return block;
}

/// What the form shows for a block.
function formValues(M, block) {
    return JSON.parse(M.UTF8ToString(callModule(M, M._kadrix_form_values, block)));
}

/// A run of the module: status, out and err as bytes of UTF-8, the entries,
/// and the directory kept (null when none).
function moduleRun(M, { list, listName, old = null, outName, block }) {
    const oldBytes = old || Buffer.alloc(0);
    const json = callModule(M, M._kadrix_run, list, list.length, oldBytes, oldBytes.length, old ? 1 : 0, block,
                            listName, outName);
    const r = JSON.parse(M.UTF8ToString(json));
    const p = M._kadrix_directory();
    return {
        status: r.status,
        out: Buffer.from(r.out, "utf8"),
        err: Buffer.from(r.err, "utf8"),
        entries: r.entries,
        directory: p ? Buffer.from(M.HEAPU8.slice(p, p + M._kadrix_directory_size())) : null,
    };
}

/// A run of the native kadrix in a fresh folder that holds the list (and the
/// old directory, for an update) under those bare names, in a UTF-8 locale:
/// `kadrix LIST OUT`, or `kadrix --update --no-backup LIST OUT`.
function nativeRun(program, { list, listName, old = null, outName }) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kadrix-native-"));
    try {
        fs.writeFileSync(path.join(dir, listName), list);
        if (old)
            fs.writeFileSync(path.join(dir, outName), old);
        const args = old ? ["--update", "--no-backup", listName, outName] : [listName, outName];
        const env = { ...process.env, LANG: "C.UTF-8", LC_ALL: "C.UTF-8" };
        const r = childProcess.spawnSync(program, args, { cwd: dir, env, stdio: ["ignore", "pipe", "pipe"] });
        if (r.error)
            throw r.error;
        const out = path.join(dir, outName);
        return {
            status: r.status,
            out: r.stdout,
            err: r.stderr,
            file: fs.existsSync(out) ? fs.readFileSync(out) : null,
            folder: fs.readdirSync(dir).sort(),
        };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

/// A list written by the benchmarks' generator: make_list ARGS... FILE.
function makeList(makeListPath, ...args) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kadrix-list-"));
    try {
        const file = path.join(dir, "list.lst");
        childProcess.execFileSync(makeListPath, [...args.map(String), file]);
        return fs.readFileSync(file);
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

/// Bytes of one character set in another, by iconv.
function recode(bytes, from, to) {
    return childProcess.execFileSync("iconv", ["-f", from, "-t", to], { input: bytes, maxBuffer: 1 << 30 });
}

/// Runs `kadrix /C` on program with these answer lines, with no terminal:
/// the dialogue reads them from a pipe (and the toggles' keys, which come
/// after the lines, keep their answers). Returns what it printed.
function configure(program, answers) {
    const r = childProcess.spawnSync("setsid", ["-w", program, "/C"], { input: answers });
    if (r.status !== 0)
        throw new Error(`kadrix /C exited ${r.status}: ${r.stderr}`);
    assert.match(r.stdout.toString(), /Changes is permanently written to /);
    return r.stdout.toString();
}

/// A copy of the native program in folder, configured by configure.
function configuredCopy(pristine, folder, name, answers) {
    const copy = path.join(folder, name);
    fs.copyFileSync(pristine, copy);
    fs.chmodSync(copy, 0o755);
    configure(copy, answers);
    return copy;
}

/// Where the settings block lies in a program's file: the one place its
/// bytes are found, or a failure.
function blockOffset(program, block) {
    const image = fs.readFileSync(program);
    const at = image.indexOf(block);
    assert.ok(at >= 0, `the block ${block.toString("hex")} is not in ${program}`);
    assert.strictEqual(image.indexOf(block, at + 1), -1, `the block ${block.toString("hex")} is twice in ${program}`);
    return at;
}

/// A directory lived in: every seventh phone entry called, one with a
/// script and its last call, one at 19200 baud, one with a password in its
/// info field, one board typed in at the end.
function livedIn(directory) {
    const d = Buffer.from(directory);
    const entries = (d.length - 64) / 86;
    const at = (i) => 64 + i * 86;
    let phones = 0;
    for (let i = 0; i < entries; ++i) {
        const e = at(i);
        if (d.subarray(e, e + 42).every((c) => c === 0x2a) || d[e] === 0 || d.subarray(e + 25, e + 42)[0] === 0)
            continue;
        ++phones;
        if (phones % 7 === 0)
            d.writeUInt16LE(phones, e + 64);
        if (phones === 3) {
            d.fill(0, e + 46, e + 58);
            d.write("ALPHA.SLT", e + 46, "latin1");
            d.write("261201", e + 58, "latin1");
        }
        if (phones === 5)
            d[e + 42] = 5;
        if (phones === 9) {
            d.fill(0, e + 72, e + 86);
            d.write("s3cret", e + 72, "latin1");
        }
    }
    const typed = Buffer.alloc(86);
    typed.set(d.subarray(at(entries - 1), at(entries)));
    typed.fill(0, 0, 42);
    typed.write("Typed by hand", 0, "latin1");
    typed.write("5559999", 25, "latin1");
    typed.writeUInt16LE(1, 64);
    const all = Buffer.concat([d, typed]);
    all.writeUInt16LE(entries + 1, 6);
    return all;
}

/// A readable account of where two byte strings first differ, both sides
/// shown around it.
function firstDifference(expected, actual) {
    const n = Math.min(expected.length, actual.length);
    let at = 0;
    while (at < n && expected[at] === actual[at])
        ++at;
    if (at === n && expected.length === actual.length)
        return null;
    const from = Math.max(0, at - 16);
    const show = (b) => b.subarray(from, Math.min(b.length, at + 32)).toString("hex").replace(/(..)/g, "$1 ");
    return `lengths ${expected.length} and ${actual.length}, first difference at byte ${at} ` +
        `(from byte ${from}):\n  expected ${show(expected)}\n  actual   ${show(actual)}`;
}

/// Fails, with the first difference, unless the bytes are equal.
function assertSameBytes(actual, expected, what) {
    const difference = firstDifference(Buffer.from(expected), Buffer.from(actual));
    if (difference)
        assert.fail(`${what}: ${difference}`);
}

module.exports = {
    assertSameBytes, blockFromForm, blockOffset, callModule, configure, configuredCopy, formValues, livedIn,
    loadPageModule, makeList, moduleForm, moduleRun, nativeRun, needFile, paths, recode, scratchFolder,
};
