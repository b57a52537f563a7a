// The web page in a real browser: headless Chromium, driven by
// puppeteer-core, opens build-web/kadrix.html from file://, converts and
// updates as a person does (files picked or dropped, a local code typed,
// the button pressed, the Download link taken), and the downloads, the
// texts shown and the settings kept are checked against the native
// program. Every request the page makes is recorded: any but the page's own
// address fails. A screenshot of each state is saved.
"use strict";

const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { after, before, test } = require("node:test");
const support = require("./support.js");

let puppeteer;
try {
    puppeteer = require("puppeteer-core");
} catch (e) {
    throw new Error("puppeteer-core is not installed: run tools/setup web (npm ci in tests/web)");
}

const P = support.paths();
const chromium = support.needFile(process.env.KADRIX_CHROMIUM || "/usr/bin/chromium",
                                  "install Chromium (tools/setup web), or set KADRIX_CHROMIUM to a browser of its kind");
const shots = process.env.KADRIX_SCREENSHOTS || path.join(path.dirname(P.page), "screenshots");
const scratch = support.scratchFolder("kadrix-page-");
const downloads = path.join(scratch, "downloads");
const pageUrl = pathToFileURL(P.page).href;
const boardsPath = path.join(P.source, "examples", "boards.lst");
const boards = fs.readFileSync(boardsPath);

let browser;
let page;
const requests = [];
const pageErrors = [];

// The native program with the settings the person types: local code 812.
const program812 = support.configuredCopy(P.kadrix, scratch, "kadrix-812", "\n\n812\n" + "\n".repeat(7));

/// What a terminal shows of text: a carriage return goes back to the start
/// of its line, and what follows is written over what was there.
function asTerminal(text) {
    const lines = [];
    let line = [];
    let col = 0;
    for (const c of text) {
        if (c === "\n") {
            lines.push(line.join(""));
            line = [];
            col = 0;
        } else if (c === "\r") {
            col = 0;
        } else {
            line[col++] = c;
        }
    }
    if (line.length)
        lines.push(line.join(""));
    return lines.join("\n");
}

before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    fs.mkdirSync(downloads);
    // A profile of its own, and none of the browser's own calls home: this
    // machine may have no network, and the page needs none.
    const args = ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
                  "--no-first-run", "--disable-sync", "--disable-quic"];
    // Chromium's sandbox does not start as root; a user keeps it.
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox");
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                       userDataDir: path.join(scratch, "profile") });
    page = await browser.newPage();
    page.on("request", (r) => requests.push(r.url()));
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    await page.setViewport({ width: 1200, height: 900 });
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await open();
});

after(async () => {
    if (browser)
        await browser.close();
});

async function open() {
    await page.goto(pageUrl);
    await page.waitForSelector("body[data-ready=yes]");
}

async function shot(name) {
    await page.screenshot({ path: path.join(shots, name + ".png"), fullPage: true });
}

/// Puts bytes under name into the file input id, as picking them does.
async function pick(id, name, bytes) {
    const dir = fs.mkdtempSync(path.join(scratch, "pick-"));
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    const input = await page.$("#" + id);
    await input.uploadFile(file);
}

/// Presses the button and waits for the run's end.
async function press(label) {
    assert.strictEqual(await page.$eval("#run", (b) => b.textContent), label);
    await page.click("#run");
    await page.waitForFunction(() => !document.getElementById("run").disabled);
}

/// What the page shows of the run: the console's text, the reasons, whether
/// a download is offered, the link's words and file name, the table's rows.
function shown() {
    return page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        return {
            console: $("console").textContent,
            reasons: $("reasons").textContent,
            offered: !$("save").hidden,
            link: $("download").textContent,
            name: $("download").getAttribute("download"),
            tableShown: !$("entries").hidden,
            rows: Array.from($("entries").tBodies[0].rows, (r) => Array.from(r.cells, (c) => c.textContent)),
        };
    });
}

/// Takes the Download link and returns the file it saves.
async function download(name) {
    const file = path.join(downloads, name);
    fs.rmSync(file, { force: true });
    await page.click("#download");
    for (let waited = 0; waited < 10000; waited += 50) {
        if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload"))
            return fs.readFileSync(file);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`no ${name} was downloaded; the folder holds ${fs.readdirSync(downloads)}`);
}

/// Checks the page's texts and table against a native run.
function expectShown(s, native) {
    assert.strictEqual(s.console, asTerminal(native.out.toString("utf8")), "the console's text");
    assert.strictEqual(s.reasons, native.err.toString("utf8").replace(/\n$/, ""), "the reasons");
    if (!native.file)
        return;
    const cp866 = new TextDecoder("ibm866");
    const names = [];
    for (let at = 64; at < native.file.length; at += 86) {
        const field = native.file.subarray(at, at + 25);
        const end = field.indexOf(0);
        names.push(cp866.decode(end < 0 ? field : field.subarray(0, end)));
    }
    assert.deepStrictEqual(s.rows.map((r) => r[1]), names, "the table's names");
}

test("the example list with a local code typed in converts to the program's bytes", async () => {
    await pick("list", "boards.lst", boards);
    await page.click("#setting-2", { clickCount: 3 });
    await page.keyboard.type("812");
    await page.keyboard.press("Tab");
    await press("Convert");
    await shot("1-converted");
    const s = await shown();
    const native = support.nativeRun(program812, { list: boards, listName: "boards.lst", outName: "TELIX.FON" });
    assert.strictEqual(native.status, 0);
    assert.ok(s.offered, "a download is offered");
    assert.strictEqual(s.link, "Download");
    assert.strictEqual(s.name, "TELIX.FON");
    expectShown(s, native);
    assert.deepStrictEqual(s.rows[4].slice(0, 4), ["phone", "Alpha BBS", "8W0951234567", "1"]);
    support.assertSameBytes(await download("TELIX.FON"), native.file, "the downloaded directory");
});

test("an update of a directory with a script and calls downloads the program's bytes", async () => {
    const converted = support.nativeRun(program812, { list: boards, listName: "boards.lst", outName: "MY.FON" });
    const old = support.livedIn(converted.file);
    // Next month's list: Alpha BBS has a new number.
    const newer = Buffer.from(boards.toString("latin1").replace("095-123-4567", "095-123-7654"), "latin1");
    assert.notDeepStrictEqual(newer, boards);
    await pick("list", "march.lst", newer);
    await pick("old", "MY.FON", old);
    await press("Update");
    await shot("2-updated");
    const s = await shown();
    const native = support.nativeRun(program812, { list: newer, listName: "march.lst", old, outName: "MY.FON" });
    assert.strictEqual(native.status, 0);
    assert.ok(s.offered, "a download is offered");
    assert.strictEqual(s.name, "MY.FON");
    expectShown(s, native);
    assert.match(s.reasons, /^kadrix: MY\.FON: 1[0-9] boards found again/m);
    assert.match(s.reasons, /^kadrix: MY\.FON: found by its name, new number: Alpha BBS \(/m);
    assert.ok(s.rows.some((r) => r[5] === "ALPHA.SLT" && r[7] === "261201"), "the script and its last call are shown");
    assert.ok(s.rows.some((r) => r[1] === "Typed by hand" && r[6] === "1"), "the typed board and its call are shown");
    support.assertSameBytes(await download("MY.FON"), native.file, "the downloaded directory");
    await page.click("#no-old");
});

test("a list without a table, dropped on the page, says so and offers no download", async () => {
    const list = Buffer.from("Bulletin boards\r\nno table in this one\r\n");
    await page.evaluate((name, bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(bytes)], name));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true }));
    }, "notes.lst", [...list]);
    await press("Convert");
    await shot("3-no-table");
    const s = await shown();
    const native = support.nativeRun(program812, { list, listName: "notes.lst", outName: "TELIX.FON" });
    assert.strictEqual(native.status, 1);
    assert.ok(s.console.includes("Can not find BBS phones information"));
    expectShown(s, native);
    assert.strictEqual(s.offered, false, "no download is offered");
    assert.strictEqual(s.tableShown, false, "no table is shown");
});

test("the settings survive a reload, and the shipped ones are a click away", async () => {
    await open();
    await shot("4-reloaded");
    assert.strictEqual(await page.$eval("#setting-2", (i) => i.value), "812");
    assert.match(await page.$eval("#settings-note", (e) => e.textContent), /kept in this browser/);
    await page.click("#shipped");
    assert.strictEqual(await page.$eval("#setting-2", (i) => i.value), "095");
    await open();
    assert.strictEqual(await page.$eval("#setting-2", (i) => i.value), "095");
    assert.match(await page.$eval("#settings-note", (e) => e.textContent), /settings kadrix ships with/);
});

test("the page asks for nothing but itself, and no script of it failed", () => {
    assert.deepStrictEqual(pageErrors, []);
    assert.ok(requests.length >= 3, `the page was loaded three times: ${requests.length} requests`);
    const others = requests.filter((url) => url !== pageUrl);
    assert.deepStrictEqual(others, [], "requests for anything but the page");
});
