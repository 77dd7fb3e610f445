// The game's web page end to end in headless Chromium: the same program as the headless runner,
// so every picture, tone and exit is checked against a headless run of the very keys the page
// entered, at the same program times (the page logs each key's moment). Then the figures the
// page is judged by are measured and printed, not asserted: the machines are shared and noisy.
//
//   node page_test.mjs     (after scripts/build-web.sh, the --without-data-files site in
//                           build-web/site-without-data/, and build/bin/brimvolt-headless)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const sites = {
  "/": path.join(root, "build-web/site"),
  "/without-data/": path.join(root, "build-web/site-without-data"),
};
const headlessRunner = path.join(root, "build/bin/brimvolt-headless");
const kClock = "12:00:00";

// --- Checks and the report.
let passed = 0;
const failures = [];
function Check(name, ok, detail = "") {
  if (ok) {
    passed++;
    console.log(`ok   ${name}`);
  } else {
    failures.push(name);
    console.log(`FAIL ${name}${detail ? ": " + detail : ""}`);
  }
}
const figures = [];
function Figure(name, value, target) {
  figures.push(`${name}: ${value} (target ${target})`);
}

// --- A static file server for the sites, on this machine only.
const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".txt": "text/plain" };
const recordings = fs.mkdtempSync(path.join(os.tmpdir(), "brimvolt-recordings-"));  // /recordings/
function Serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    if (url.pathname.startsWith("/recordings/")) {
      const file = path.join(recordings, path.basename(url.pathname));
      if (!fs.existsSync(file)) return response.writeHead(404).end();
      response.writeHead(200, { "Content-Type": "text/plain" });
      return fs.createReadStream(file).pipe(response);
    }
    const prefix = url.pathname.startsWith("/without-data/") ? "/without-data/" : "/";
    let relative = decodeURIComponent(url.pathname.slice(prefix.length)) || "index.html";
    const file = path.join(sites[prefix], path.normalize(relative));
    if (!file.startsWith(sites[prefix]) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": kTypes[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// --- The headless runner, fed the keys the page entered.
const kKeyNames = { 8: "Backspace", 9: "Tab", 13: "Enter", 27: "Esc", 32: "Space" };
function ScriptFor(keys) {
  const lines = [];
  let clock = 0;
  for (const key of keys.filter((k) => !k.bySeat)) {  // the computer players press their own
    if (key.clockMs > clock) lines.push(`wait ${key.clockMs - clock}`);
    clock = key.clockMs;
    if (key.ctrlBreak) lines.push("key CtrlBreak");
    else if (kKeyNames[key.character]) lines.push(`key ${kKeyNames[key.character]}`);
    else if (key.character > 32 && key.character < 127)
      lines.push(`key ${String.fromCharCode(key.character)}`);
    else throw new Error(`no script name for key ${JSON.stringify(key)}`);
  }
  return lines.join("\n") + "\n";
}

function RunHeadless(keys, { withData = true, keysFile = null, extra = [] } = {}) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), "brimvolt-page-"));
  // The runner reads its data files from its current directory: bin/, or an empty folder.
  const cwd = withData ? path.dirname(headlessRunner) : out;
  const args = keysFile ? ["--keys", keysFile, "--out", out]
    : ["--keys", "-", "--out", out, "--clock", kClock, ...extra];
  const run = spawnSync(headlessRunner, args, {
    cwd, input: keysFile ? "" : ScriptFor(keys), encoding: "latin1",
  });
  const tones = fs.existsSync(path.join(out, "tones.log"))
    ? fs.readFileSync(path.join(out, "tones.log"), "utf8").trim().split("\n").filter(Boolean)
    : [];
  return { code: run.status, stdout: run.stdout, final: path.join(out, "final.png"), tones, out };
}

// An 8-bit RGB PNG, as the runner writes its shots, to {width, height, rgb}.
function ReadPng(file) {
  const bytes = fs.readFileSync(file);
  let offset = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const data = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0)
        throw new Error(`${file}: not 8-bit RGB or RGBA`);
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") idat.push(data);
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, n = channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= n ? pixels[y * stride + x - n] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= n && y > 0 ? pixels[(y - 1) * stride + x - n] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = value & 0xff;
    }
  }
  if (channels === 3) return { width, height, rgb: pixels };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < pixels.length; i += 4) {
    rgb[j++] = pixels[i];
    rgb[j++] = pixels[i + 1];
    rgb[j++] = pixels[i + 2];
  }
  return { width, height, rgb };
}

// --- The page.
// Waits until the program blocks for a key with `keyCount` keys entered and its picture shown
// (on the text screen, in the cursor's off phase, as shots leave the cursor out).
async function Settle(page, keyCount, timeout = 20000) {
  await page.waitForFunction(
    (n) => brimvolt.keys.length === n && brimvolt.blocked && !brimvolt.framePending &&
      brimvolt.frames > 0 && !brimvolt.cursorShown,
    keyCount, { timeout, polling: 10 });
}

async function CanvasRgb(page) {
  for (;;) {
    const shot = await page.evaluate(() => {
      if (brimvolt.cursorShown || brimvolt.framePending) return null;
      const canvas = document.querySelector("canvas");
      const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      const rgb = new Uint8Array(canvas.width * canvas.height * 3);
      for (let i = 0, j = 0; i < data.length; i += 4) {
        rgb[j++] = data[i];
        rgb[j++] = data[i + 1];
        rgb[j++] = data[i + 2];
      }
      let text = "";
      for (let i = 0; i < rgb.length; i += 8192)
        text += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
      return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
    });
    if (shot) return { ...shot, rgb: Buffer.from(shot.rgb, "base64") };
    await page.waitForTimeout(20);
  }
}

function DifferingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2])
      count++;
  return count;
}

// The menu's processor label: the browser has no processor probes, so it shows the label for
// "nothing matched" where the runner shows this machine's processor.
const kProcessorLabelRows = { from: 80, to: 120 };

async function CompareWithHeadless(page, name, except = null, options = {}) {
  const keys = await page.evaluate(() => brimvolt.keys);
  const run = RunHeadless(keys, options);
  const canvas = await CanvasRgb(page);
  const shot = fs.existsSync(run.final) ? ReadPng(run.final) : null;
  if (except && shot && shot.width === canvas.width) {
    for (const picture of [canvas, shot])
      picture.rgb.fill(0, except.from * picture.width * 3, except.to * picture.width * 3);
    name += ` outside rows ${except.from} to ${except.to - 1}`;
  }
  const differing = shot ? DifferingPixels(canvas, shot) : -1;
  Check(`${name}: canvas equals the headless shot`, differing === 0,
    `${differing} pixels differ (canvas ${canvas.width}x${canvas.height})`);
  return run;
}

async function Press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
}

async function Open(context, url) {
  const page = await context.newPage();
  page.on("pageerror", (error) => Check(`no page error (${error.message})`, false));
  await page.goto(url);
  return page;
}

// --- The sessions.
async function PlayWholeSession(context, base) {
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await Settle(page, 0);
  Figure("page load to the help screen (first load)",
    `${(await page.evaluate(() => brimvolt.firstFrameMs)).toFixed(1)} ms`, "< 100 ms");
  await CompareWithHeadless(page, "help screen");

  // The delay, typed with an edit: 15, back, 0.
  await Press(page, "Digit1", "Digit5", "Backspace", "Digit0", "Enter");
  await Settle(page, 5);
  await CompareWithHeadless(page, "menu", kProcessorLabelRows);

  // A two-player match, steered, to its outcome screen.
  await Press(page, "Digit2", "Enter");
  await page.waitForTimeout(300);
  await Press(page, "KeyE");
  await page.waitForTimeout(400);
  await Press(page, "Digit5");
  await Settle(page, 9);
  const match = await CompareWithHeadless(page, "outcome after a steered match");
  const speaker = await page.evaluate(() => brimvolt.speaker);
  const tones = speaker.map((s) => (s.hz ? `${s.clockMs} on ${s.hz}` : `${s.clockMs} off`));
  Check("crash tones: the page's speaker changes equal the runner's", tones.length > 0 &&
    JSON.stringify(tones) === JSON.stringify(match.tones),
    `page ${JSON.stringify(tones)} runner ${JSON.stringify(match.tones)}`);
  const scheduled = [];
  for (let i = 0; i + 1 < speaker.length; i++) {
    if (speaker[i].hz === 0) continue;
    const length = (speaker[i + 1].at - speaker[i].at) * 1000;
    scheduled.push({ hz: speaker[i].hz, ms: Math.round(length * 1000) / 1000 });
  }
  Check("crash tones: each is scheduled to last 50 ms of audio time",
    scheduled.length > 0 && scheduled.every((tone) => Math.abs(tone.ms - 50) < 0.01),
    JSON.stringify(scheduled));

  // Back to the menu, leave with 5: the farewell, then a key ends the program with 0.
  await Press(page, "Space");
  await Settle(page, 10);
  await Press(page, "Digit5", "Enter");
  await Settle(page, 12);
  await CompareWithHeadless(page, "farewell");
  await Press(page, "Space");
  await page.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 5000 });
  const end = await page.evaluate(() => ({
    code: brimvolt.exitCode, stdout: brimvolt.stdout,
    shown: !document.getElementById("ended").hidden &&
      document.getElementById("exit-code").textContent,
  }));
  Check("farewell: exit code 0 shown on the page", end.code === 0 && /exit code 0\b/i.test(end.shown),
    JSON.stringify(end));

  // The session's recording, downloaded from the page, replays in the runner to the same end.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#recording")]);
  const recordingFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "brimvolt-page-")),
    download.suggestedFilename());
  await download.saveAs(recordingFile);
  const replay = RunHeadless(null, { keysFile: recordingFile });
  const lastPicture = await CanvasRgb(page);
  const replayed = fs.existsSync(replay.final) ? DifferingPixels(lastPicture, ReadPng(replay.final)) : -1;
  Check("recording: replayed by the runner, the same exit code and last picture",
    replay.code === 0 && replayed === 0, JSON.stringify({ code: replay.code, replayed }));

  // Again, then Ctrl+Pause at the delay prompt: "^C" and 255, as the runner gives for Ctrl-Break.
  await page.click("#again");
  await Settle(page, 0);
  await page.keyboard.press("Control+Pause");
  await page.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 5000 });
  const stop = await page.evaluate(() => ({ code: brimvolt.exitCode, stdout: brimvolt.stdout }));
  const runner = await CompareWithHeadless(page, "Ctrl+Pause: the report stays on the screen");
  Check("Ctrl+Pause: ^C and exit code 255, as in the runner",
    stop.code === 255 && stop.stdout === "^C\r\n" && runner.code === 255 &&
      runner.stdout === stop.stdout, JSON.stringify({ stop, runner: runner.code }));
  await page.close();
  return { recordingFile, replayFinal: replay.final };
}

// The keys that stay the browser's: nothing enters with Ctrl or Alt held, and Alt+Enter is full
// screen, as in the window.
async function BrowserKeys(context, base) {
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await Settle(page, 0);
  await Press(page, "Control+KeyE", "Alt+KeyE", "Control+Shift+KeyI", "F5");
  await page.waitForTimeout(100);
  await Press(page, "Alt+Enter");
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 3000 })
    .catch(() => {});
  const state = await page.evaluate(() => ({ keys: brimvolt.keys.length,
    fullScreen: document.fullscreenElement && document.fullscreenElement.id }));
  Check("Ctrl, Alt, F5: the keys stay the browser's; Alt+Enter: full screen",
    state.keys === 0 && state.fullScreen === "play", JSON.stringify(state));
  await page.close();
}

// A phone, by taps alone: the delay, the menu, a two-player match steered with the on-screen
// pads, the outcome, the farewell. The screen is scaled below 1:1, and still shows every trail.
async function PhoneByTaps(browser, base) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
    isMobile: true, deviceScaleFactor: 1 });
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await Settle(page, 0);
  const tap = (name, group = null) =>
    (group ? page.getByRole("group", { name: group }) : page).getByRole("button", { name, exact: true }).tap();
  const names = ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Enter", "Backspace"];
  const missing = [];
  for (const name of names)
    if (await page.getByRole("button", { name, exact: true }).count() !== 1) missing.push(name);
  for (const group of ["Cycle 1", "Cycle 2"])
    for (const name of ["Up", "Down", "Left", "Right", "Fast", "Slow"])
      if (await page.getByRole("group", { name: group, includeHidden: true })
        .getByRole("button", { name, exact: true, includeHidden: true }).count() !== 1)
        missing.push(`${group} ${name}`);
  Check("phone: a number pad and two cycles' pads, every control a named button",
    missing.length === 0, `missing ${missing.join(", ")}`);

  for (const name of ["1", "5", "Backspace", "0", "Enter"]) await tap(name);
  await Settle(page, 5);
  await CompareWithHeadless(page, "phone: the menu", kProcessorLabelRows);
  await tap("2");
  await tap("Enter");
  await page.getByRole("group", { name: "Cycle 1" }).waitFor({ state: "visible", timeout: 5000 });
  await page.waitForTimeout(300);
  await tap("Left", "Cycle 1");
  await tap("Right", "Cycle 2");
  await page.waitForTimeout(200);
  await tap("Fast", "Cycle 2");

  // The page as the player sees it, mid-match: trails only grow, so every program column lit
  // before the screenshot must still show a lit device column in it.
  await page.waitForTimeout(300);
  const canvas = await CanvasRgb(page);
  const box = await page.locator("#stage").boundingBox();
  const shotFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "brimvolt-page-")), "phone.png");
  await page.screenshot({ path: shotFile, clip: box });
  const shot = ReadPng(shotFile);
  const litColumns = (picture) => {
    const columns = new Set();
    for (let x = 0; x < picture.width; x++) {
      for (let y = 0, i = x * 3; y < picture.height; y++, i += picture.width * 3)
        if (picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2] > 0) {
          columns.add(x);
          break;
        }
    }
    return columns;
  };
  const programColumns = litColumns(canvas), shownColumns = litColumns(shot);
  const lost = [...programColumns].filter((x) => {
    // the device columns that show program column x
    const first = Math.floor((x * shot.width) / canvas.width);
    const last = Math.max(first, Math.ceil(((x + 1) * shot.width) / canvas.width) - 1);
    for (let j = first; j <= last; j++) if (shownColumns.has(j)) return false;
    return true;
  });
  Check(`phone: at ${shot.width}x${shot.height} every lit program column of a match stays lit`,
    shot.width < canvas.width && programColumns.size > 100 && lost.length === 0,
    `${lost.length} of ${programColumns.size} columns lost: ${lost.slice(0, 10)}`);

  await Settle(page, 10);
  await CompareWithHeadless(page, "phone: the outcome of a match steered by taps");

  await tap("Enter");
  await Settle(page, 11);
  await tap("5");
  await tap("Enter");
  await Settle(page, 13);
  await CompareWithHeadless(page, "phone: the farewell");
  await tap("Enter");
  await page.waitForFunction(() => brimvolt.exitCode === 0, null, { timeout: 5000 });
  Check("phone: the program ends with exit code 0", true);
  await context.close();
}

// The seats panel seats a hard and an easy computer player; the address it writes opens the same
// seats again, and they play as in the runner.
async function SeatsPanel(context, base) {
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await Settle(page, 0);
  await page.selectOption("#seat-2", "bot:hard");
  await page.selectOption("#seat-3", "bot:easy");
  await page.fill("#seat-seed", "7");
  await Promise.all([page.waitForURL(/bot=/), page.click("#seat-start")]);
  const link = page.url();
  const seats = async (p) => p.evaluate(() => ({
    panel: [1, 2, 3, 4].map((n) => document.getElementById(`seat-${n}`).value),
    seed: document.getElementById("seat-seed").value,
    header: brimvolt.recording().split("\n").filter((l) => l.startsWith("seat ")),
  }));
  const expected = JSON.stringify({ panel: ["person", "bot:hard", "bot:easy", "person"], seed: "7",
    header: ["seat 2 bot hard", "seat 3 bot easy"] });
  await Settle(page, 0);
  const first = await seats(page);
  await page.close();
  const again = await Open(context, link);
  await Settle(again, 0);
  const reopened = await seats(again);
  Check("seats panel: a hard and an easy computer player, in the address, and the link reopens them",
    /[?&]bot=2:hard&bot=3:easy&bot-seed=7$/.test(link) && JSON.stringify(first) === expected &&
      JSON.stringify(reopened) === expected, JSON.stringify({ link, first, reopened }));
  // "Host a room" takes the same seats to a room of the server, with this page on cycle 1.
  await again.route(/[?&]join=/, (route) => route.fulfill({ contentType: "text/plain", body: "" }));
  await again.fill("#room-name", "room1");
  await Promise.all([again.waitForURL(/[?&]join=/), again.click("#room-host")]);
  const room = new URL(again.url()).searchParams;
  Check("seats panel: a room hosted with the same seats",
    room.get("join") === `${new URL(base).host}/room1` && room.get("seat") === "1" &&
      JSON.stringify(room.getAll("bot")) === JSON.stringify(["2:hard", "3:easy"]), again.url());
  await again.goto(link);
  await Settle(again, 0);

  await Press(again, "Digit1", "Digit0", "Enter");
  await Settle(again, 3);
  await Press(again, "Digit3", "Enter");
  await again.waitForFunction(() => brimvolt.speaker.length > 0 && brimvolt.blocked &&
    !brimvolt.framePending, null, { timeout: 30000, polling: 20 });
  await CompareWithHeadless(again, "seats panel: a three-player match against them", null,
    { extra: ["--bot", "2:hard", "--bot", "3:easy", "--bot-seed", "7"] });
  await again.close();
}

// A recording dropped on the page plays there: it pauses, steps and runs faster, and ends on the
// runner's last picture. The same through ?replay=URL.
async function ReplayViewer(context, base, { recordingFile, replayFinal }) {
  const text = fs.readFileSync(recordingFile, "latin1");
  const page = await Open(context, `${base}/`);
  await Settle(page, 0);
  const drop = (contents) => page.evaluate((contents) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([contents], "session.txt", { type: "text/plain" }));
    document.getElementById("stage").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer,
      bubbles: true, cancelable: true }));
  }, contents);

  // A damaged recording is refused by the program's reader, with its line. (The usual build
  // plays no recordings: the page loads again with the one that does.)
  await Promise.all([page.waitForURL(/[?&]replay=kept/), drop("recording 1\nenter 0 x keyboard 0231\n")]);
  await page.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 5000 });
  const refused = await page.evaluate(() => ({ code: brimvolt.exitCode, stdout: brimvolt.stdout }));
  Check("replay: a damaged recording is refused with its line and exit code 2",
    refused.code === 2 && refused.stdout.startsWith("brimvolt: the recording, line 2: "),
    JSON.stringify(refused));

  await drop(text);
  await page.waitForFunction(() => brimvolt.replayText !== null && brimvolt.clock() > 300);
  await page.click("#replay-pause");
  const paused = await page.evaluate(() => brimvolt.clock());
  await page.waitForTimeout(300);
  const stillPaused = await page.evaluate(() => brimvolt.clock());
  await page.click("#replay-step");
  await page.waitForTimeout(50);
  const stepped = await page.evaluate(() => brimvolt.clock());
  Check("replay: pause holds the clock, a step moves it on",
    stillPaused === paused && stepped > paused, JSON.stringify({ paused, stillPaused, stepped }));
  await page.selectOption("#replay-speed", "32");
  await page.click("#replay-pause");
  await page.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 20000 });
  const last = ReadPng(replayFinal);
  const dropped = DifferingPixels(await CanvasRgb(page), last);
  Check("replay: a dropped recording ends on the runner's last picture, exit code 0",
    dropped === 0 && (await page.evaluate(() => brimvolt.exitCode)) === 0, `${dropped} pixels differ`);
  await page.close();

  fs.copyFileSync(recordingFile, path.join(recordings, "session.txt"));
  const linked = await Open(context, `${base}/?replay=/recordings/session.txt`);
  await linked.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 30000 });
  const byAddress = DifferingPixels(await CanvasRgb(linked), last);
  Check("replay: ?replay=URL ends on the runner's last picture", byAddress === 0,
    `${byAddress} pixels differ`);
  await linked.close();
}

// The page's key table is the README's (both written from the program's own), and a Portuguese
// browser gets the page in Portuguese.
async function PageText(browser, base) {
  const readme = fs.readFileSync(path.join(root, "README.md"), "utf8").split("\n")
    .filter((line) => /^\| [1-4] \|/.test(line))
    .map((line) => line.split("|").slice(3, 9).map((cell) => cell.trim()));
  for (const locale of ["en-GB", "pt-PT"]) {
    const context = await browser.newContext({ locale });
    const page = await Open(context, `${base}/?clock=${kClock}`);
    await Settle(page, 0);
    await page.locator("#key-table").waitFor({ state: "visible" });
    const text = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      tagline: document.getElementById("tagline").textContent,
      keys: [...document.querySelectorAll("#key-table tbody tr")]
        .map((row) => [...row.cells].slice(2).map((cell) => cell.textContent)),
    }));
    const language = locale.slice(0, 2);
    Check(`${locale}: the page in its language, the key table the README's`,
      text.lang === language && text.tagline.startsWith(language === "pt" ? "Dois" : "Two") &&
        JSON.stringify(text.keys) === JSON.stringify(readme), JSON.stringify({ text, readme }));
    await context.close();
  }
}

// A session's recording is kept as it goes: after a reload the page offers it.
async function KeptRecording(context, base) {
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await Settle(page, 0);
  await Press(page, "Digit1", "Digit2");
  await Settle(page, 2);
  await page.evaluate(() => brimvolt.saveRecording());
  const before = await page.evaluate(() => brimvolt.recording());
  let asked = null;
  page.on("dialog", (dialog) => {
    asked = dialog.type();
    dialog.accept();
  });
  await page.reload();
  await page.locator("#last-session").waitFor({ state: "visible", timeout: 5000 });
  const offered = await page.evaluate(async () =>
    (await fetch(document.getElementById("last-download").href)).text());
  Check("recording: a reload mid-session asks first; the recording is kept, cut, and offered",
    asked === "beforeunload" && offered === before + "cut\n", JSON.stringify({ asked, offered, before }));

  // Watched, it stops at its cut, on the picture the runner stops on.
  await Promise.all([page.waitForURL(/[?&]replay=kept/), page.click("#last-watch")]);
  await page.waitForFunction(() => /cut short/.test(document.getElementById("replay-title").textContent),
    null, { timeout: 10000 });
  const keptFile = path.join(recordings, "kept.txt");
  fs.writeFileSync(keptFile, offered);
  const runner = RunHeadless(null, { keysFile: keptFile });
  const differing = fs.existsSync(runner.final)
    ? DifferingPixels(await CanvasRgb(page), ReadPng(runner.final)) : -1;
  Check("recording: the kept one, watched, stops at its cut on the runner's picture",
    runner.code === 3 && differing === 0, JSON.stringify({ code: runner.code, differing }));
  await page.close();
}

// A computer player on seat 2 against an idle keyboard player: the page loads the build with the
// players, and the bot plays exactly as in the runner.
async function AgainstTheComputer(context, base) {
  const page = await Open(context, `${base}/?clock=${kClock}&bot=2:hard`);
  await Settle(page, 0);
  await Press(page, "Digit1", "Digit0", "Enter");
  await Settle(page, 3);
  await Press(page, "Digit2", "Enter");
  await page.waitForFunction(() => brimvolt.speaker.length > 0 && brimvolt.blocked &&
    !brimvolt.framePending, null, { timeout: 30000, polling: 20 });
  const keys = await page.evaluate(() => brimvolt.keys);
  const canvas = await CanvasRgb(page);
  const live = RunHeadless(keys, { extra: ["--bot", "2:hard"] });
  const differing = fs.existsSync(live.final) ? DifferingPixels(canvas, ReadPng(live.final)) : -1;
  Check("?bot=2:hard: the computer player's keys and the outcome as in the runner's --bot 2:hard",
    keys.some((k) => k.bySeat === 2) && differing === 0,
    JSON.stringify({ botKeys: keys.filter((k) => k.bySeat).length, differing }));
  await page.close();

  const bad = await Open(context, `${base}/?bot=9`);
  await bad.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 5000 });
  const refused = await bad.evaluate(() => ({ code: brimvolt.exitCode, stdout: brimvolt.stdout }));
  Check("?bot=9: refused with the runner's message and exit code 2",
    refused.code === 2 && refused.stdout.startsWith("brimvolt: --bot takes a cycle 1 to 4"),
    JSON.stringify(refused));
  await bad.close();
}

async function WithoutDataFiles(context, base) {
  const page = await Open(context, `${base}/without-data/?clock=${kClock}`);
  await Settle(page, 0);
  await Press(page, "Digit1", "Digit0", "Enter");
  await page.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 20000 });
  const stop = await page.evaluate(() => ({ code: brimvolt.exitCode, stdout: brimvolt.stdout,
    shown: document.getElementById("stdout").textContent }));
  const runner = await CompareWithHeadless(page, "without the data files: the report stays on the " +
    "screen", null, { withData: false });
  Check("without the data files: the runner's report and exit code, shown on the page",
    stop.code === runner.code && stop.code !== 0 && stop.stdout === runner.stdout &&
      stop.shown === stop.stdout, JSON.stringify({ stop, runner }));
  await page.close();
}

async function Offline(context, base) {
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await context.setOffline(true);
  await page.reload();
  try {
    await Settle(page, 0, 5000);
    Check("offline: the page loads again from its cache", true);
  } catch (error) {
    Check("offline: the page loads again from its cache", false, error.message);
  }
  await context.setOffline(false);
  await page.close();
}

// --- The figures.
async function MainThreadBusy(page, spanMs) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const taskTime = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  const before = await taskTime();
  const start = Date.now();
  await page.waitForTimeout(spanMs);
  const busy = (await taskTime()) - before;
  const span = (Date.now() - start) / 1000;
  await cdp.detach();
  return `${((busy / span) * 100).toFixed(2)} %`;
}

async function Measure(context, base) {
  for (const name of ["brimvolt.wasm", "brimvolt.js", "brimvolt-seats.wasm"]) {
    const bytes = fs.readFileSync(path.join(sites["/"], name));
    Figure(`${name} gzipped`, `${zlib.gzipSync(bytes, { level: 9 }).length} bytes`, "");
  }
  const total = ["brimvolt.wasm", "brimvolt.js"].reduce((sum, name) => sum +
    zlib.gzipSync(fs.readFileSync(path.join(sites["/"], name)), { level: 9 }).length, 0);
  Figure(".wasm + .js + data gzipped (the data files are inside)", `${total} bytes`, "< 60 KB");
  const firstVisit = ["index.html", "loading.js", "gamepads.js", "online.js", "directory.js",
    "page.js", "match.png", "brimvolt.js", "brimvolt.wasm"];
  const visit = (compress) => firstVisit.reduce((sum, name) =>
    sum + compress(fs.readFileSync(path.join(sites["/"], name))).length, 0);
  Figure("first visit, every file the page loads (gzip -9 / brotli 11)",
    `${visit((b) => zlib.gzipSync(b, { level: 9 }))} / ${visit((b) => zlib.brotliCompressSync(b,
      { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }))} bytes`, "< 70 KB");

  const loads = [];
  for (let i = 0; i < 5; i++) {
    const page = await Open(context, `${base}/?clock=${kClock}`);
    await Settle(page, 0);
    loads.push(await page.evaluate(() => brimvolt.firstFrameMs));
    if (i === 4) {
      Figure("main thread at the text prompt", await MainThreadBusy(page, 3000), "< 3 %");
      await Press(page, "Digit1", "Digit0", "Enter");
      await Settle(page, 3);
      Figure("main thread at the menu", await MainThreadBusy(page, 3000), "< 0.5 %");
    }
    await page.close();
  }
  loads.sort((a, b) => a - b);
  Figure("page load to the help screen (cached, median of 5)", `${loads[2].toFixed(1)} ms`,
    "< 100 ms");

  for (const delay of [1, 10, 20]) {
    const page = await Open(context, `${base}/?clock=${kClock}`);
    await Settle(page, 0);
    await page.keyboard.type(String(delay));
    await Press(page, "Enter");
    await Settle(page, String(delay).length + 1);
    await page.evaluate(() => (brimvolt.wakes = []));
    await Press(page, "Digit2", "Enter");
    // Program time against real time at every wake of the match, up to its first crash tone: the
    // slope of a least-squares line, so that single late timers do not count.
    await page.waitForFunction(() => brimvolt.speaker.length > 0, null, { timeout: 30000 });
    const { wakes, crashMs } = await page.evaluate(() => ({ wakes: brimvolt.wakes,
      crashMs: brimvolt.speaker[0].clockMs }));
    const points = wakes.filter((w) => w.clockMs <= crashMs);
    const n = points.length;
    const mean = (f) => points.reduce((sum, p) => sum + f(p), 0) / n;
    const meanReal = mean((p) => p.realMs), meanClock = mean((p) => p.clockMs);
    const rate = mean((p) => (p.realMs - meanReal) * (p.clockMs - meanClock)) /
      mean((p) => (p.realMs - meanReal) ** 2);
    const span = points[n - 1].realMs - points[0].realMs;
    Figure(`tick rate at delay ${delay}`, `${(rate * 100).toFixed(2)} % of nominal over ` +
      `${Math.round(span)} ms (${n} wakes)`, "within 1 %");
    await page.close();
  }
}

// --- Run.
const executablePath = execFileSync("bash", ["-c", "command -v chromium || command -v chromium-browser"],
  { encoding: "utf8" }).trim();
const server = await Serve();
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
try {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  const session = await PlayWholeSession(context, base);
  await ReplayViewer(context, base, session);
  await BrowserKeys(context, base);
  await PhoneByTaps(browser, base);
  await SeatsPanel(await browser.newContext({ viewport: { width: 1280, height: 800 } }), base);
  await KeptRecording(await browser.newContext(), base);
  await PageText(browser, base);
  await AgainstTheComputer(context, base);
  await WithoutDataFiles(context, base);
  await Offline(await browser.newContext(), base);
  await Measure(await browser.newContext(), base);
} catch (error) {
  Check(`the test ran to its end (${error.stack})`, false);
} finally {
  await browser.close();
  server.close();
}
console.log(`\nFigures (reported, not asserted; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} cores):`);
for (const line of figures) console.log("  " + line);
console.log(`\npage: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
