// The page as a newcomer meets it, in headless Chromium: the start view's Play leads to a match
// by keyboard and by taps, the keyboard leaves the game by Alt+Up and reaches every control, a
// tap while the program loads is entered, a finger sliding off a pad does not scroll, the end
// panel covers nothing on a phone, the kept recording is offered once, and axe-core finds nothing
// serious in any screen. Then the loading figures, printed, not asserted.
//
//   node welcome_test.mjs     (after scripts/build-web.sh)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(here, "../../build-web/site");
const axeScript = path.join(here, "node_modules/axe-core/axe.min.js");

let passed = 0;
const failures = [];
function Check(name, ok, detail = "") {
  if (ok) passed++;
  else failures.push(name);
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${!ok && detail ? ": " + detail : ""}`);
}
const figures = [];

// --- The site, served with a validator as real servers send it; every request is counted.
const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".png": "image/png" };
const served = [];  // {path, bytes}
function Serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname.slice(1)) ||
      "index.html";
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory())
      return response.writeHead(404).end();
    const bytes = fs.readFileSync(file);
    served.push({ path: name, bytes: bytes.length });
    response.writeHead(200, { "Content-Type": kTypes[path.extname(file)] || "application/octet-stream",
      "Content-Length": bytes.length, "Cache-Control": "no-cache" });
    response.end(bytes);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function Open(context, url) {
  const page = await context.newPage();
  page.on("pageerror", (error) => Check(`no page error (${error.message})`, false));
  await page.goto(url);
  return page;
}
const State = (page, state, timeout = 20000) =>
  page.waitForFunction((s) => window.brimvoltState && brimvoltState() === s, state,
    { timeout, polling: 20 });
const Ready = (page) => page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0 &&
  brimvolt.blocked, null, { timeout: 20000 });
const Words = (page) => page.evaluate(() => document.getElementById("quick").textContent);

// axe-core on the page as it is: the serious and critical findings.
async function Axe(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: axeScript });
  const found = await page.evaluate(async () => (await axe.run(document, {
    resultTypes: ["violations"] })).violations);
  return found.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")}`);
}

// By keyboard from the start view, through every screen to the end, axe-core at each; the words
// under the screen follow, and the delay's hint is gone once the delay is in.
async function ByKeyboard(browser, base) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  const findings = {};
  const words = {};
  const look = async (state) => {
    findings[state] = await Axe(page);
    words[state] = await Words(page);
  };
  await look("start");
  const first = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press("Enter");  // Play
  const played = await page.evaluate(() => ({ focus: document.activeElement.id,
    start: brimvoltStart.shown() }));
  await page.keyboard.type("1");
  await page.keyboard.press("Enter");
  await State(page, "menu");
  await look("menu");
  await page.keyboard.type("2");
  await page.keyboard.press("Enter");
  await State(page, "match");
  await look("match");
  await State(page, "outcome");  // two idle cycles run into the wall
  await look("outcome");
  await page.keyboard.press("Space");
  await State(page, "menu");
  await page.keyboard.type("5");
  await page.keyboard.press("Enter");
  await State(page, "end");
  await page.keyboard.press("Space");
  await page.waitForFunction(() => brimvolt.exitCode === 0);
  await look("end");
  Check("keyboard: Play has the focus on arrival, and Enter on it gives the screen the keys",
    first === "start-play" && played.focus === "screen" && !played.start, JSON.stringify(played));
  Check("keyboard: Play, the delay, 2 players: a match, its outcome, the menu, the end", true);
  const stale = Object.entries(words).filter(([state, text]) =>
    ["match", "outcome", "end"].includes(state) && /delay/i.test(text));
  Check("the words under the screen follow it; the delay's hint is gone after the delay",
    stale.length === 0 && new Set(Object.values(words)).size === 5, JSON.stringify(words));

  // The replay of this very session, in the viewer.
  await Promise.all([page.waitForURL(/[?&]replay=kept/),
    page.evaluate(() => brimvoltReplay.watch(brimvolt.recording()))]);
  await State(page, "replay");
  findings.replay = await Axe(page);
  const serious = Object.entries(findings).filter(([, list]) => list.length);
  Check("axe-core: nothing serious or critical at the start, menu, match, outcome, end, replay",
    serious.length === 0, JSON.stringify(serious));
  await context.close();
}

// Alt+Up leaves the game for the bar; from there Tab and Shift+Tab reach every control, and the
// screen again. Tab on the screen stays the game's.
async function LeavingTheGame(browser, base) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  await page.click("#start-play");
  await page.keyboard.press("Tab");
  await page.waitForTimeout(100);
  const tabToGame = await page.evaluate(() => ({ focus: document.activeElement.id,
    keys: brimvolt.keys.map((k) => k.character) }));
  await page.keyboard.press("Alt+ArrowUp");
  const left = await page.evaluate(() => ({ focus: document.activeElement.id,
    inBar: document.getElementById("tools").contains(document.activeElement),
    hint: getComputedStyle(document.getElementById("leave-hint")).display !== "none" }));
  Check("keyboard: Tab on the screen goes to the game; Alt+Up moves to the bar, as the page says",
    tabToGame.focus === "screen" && tabToGame.keys.join() === "9" && left.inBar && left.hint,
    JSON.stringify({ tabToGame, left }));
  // On from the bar: every control once round, the screen out of the order until Back to the game.
  const reached = [await page.evaluate(() => document.activeElement.id)];
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press("Tab");
    const id = await page.evaluate(() => document.activeElement.id || document.activeElement.name ||
      document.activeElement.tagName);
    if (id === reached[0] || id === "BODY") break;  // round, or out of the page to the browser's
    reached.push(id);
  }
  const controls = await page.evaluate(() => [...document.querySelectorAll(
    "button, input, select, a[href], summary")]
    .filter((e) => e.offsetParent !== null && !e.disabled && e.tabIndex >= 0)
    .map((e) => e.id || e.name));
  const missed = controls.filter((id) => !reached.includes(id));
  await page.focus("#to-game");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  const back = await page.evaluate(() => ({ focus: document.activeElement.id,
    keys: brimvolt.keys.map((k) => k.character).join() }));
  Check(`keyboard: then Tab reaches all ${controls.length} controls; Back to the game gives the keys back`,
    missed.length === 0 && !reached.includes("screen") && back.focus === "screen" &&
      back.keys === "9,9", `missed ${missed} in ${reached}; ${JSON.stringify(back)}`);
  await context.close();
}

// A phone, by taps: Play, the delay's "10", 2 players: a match; a finger that slides off a pad
// does not scroll the page (a slide on the page's text does).
async function ByTaps(browser, base) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
    isMobile: true, deviceScaleFactor: 1 });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  await page.getByRole("button", { name: "Play", exact: true }).tap();
  await page.getByRole("group", { name: "Delay" }).getByRole("button", { name: "10" }).tap();
  await State(page, "menu");
  const pad = page.getByRole("group", { name: "Number pad" });
  await pad.getByRole("button", { name: "2", exact: true }).tap();
  await pad.getByRole("button", { name: "Enter", exact: true }).tap();
  await State(page, "match");
  const small = await page.evaluate(() => [...document.querySelectorAll("#tools button, #volume")]
    .map((e) => e.getBoundingClientRect()).filter((r) => r.width > 0 && (r.width < 44 || r.height < 44))
    .length);
  const findings = await Axe(page);
  Check("taps: Play, the delay's 10, 2 players: a match; the bar's controls 44 px at least, " +
    "nothing serious for axe-core with the pads up", small === 0 && findings.length === 0,
    JSON.stringify({ small, findings }));

  const cdp = await context.newCDPSession(page);
  const slide = async (selector) => {
    await page.evaluate(() => scrollTo(0, 0));
    await page.locator(selector).first().waitFor({ state: "visible" });
    const box = await page.locator(selector).first().boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    const touch = (type, dy) => cdp.send("Input.dispatchTouchEvent", { type,
      touchPoints: type === "touchEnd" ? [] : [{ x, y: y + dy }] });
    await touch("touchStart", 0);
    for (let dy = -20; dy >= -300; dy -= 20) await touch("touchMove", dy);
    await touch("touchEnd", 0);
    await page.waitForTimeout(300);
    return page.evaluate(() => scrollY);
  };
  const onPad = await slide(".dpad .left");
  const onText = await slide("#tagline");
  Check("taps: a finger sliding off a pad's button scrolls nothing (one on the text scrolls)",
    onPad === 0 && onText > 0, JSON.stringify({ onPad, onText }));
  await context.close();
}

// On a slow network a tap on the number pad before the program is in waits for it and is entered.
async function TapWhileLoading(browser, base) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
    isMobile: true, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 400,
    downloadThroughput: (400 * 1024) / 8, uploadThroughput: (400 * 1024) / 8 });
  await page.goto(`${base}/`, { waitUntil: "commit" });
  const one = page.getByRole("group", { name: "Number pad" }).getByRole("button", { name: "1",
    exact: true });
  await one.waitFor({ state: "visible", timeout: 30000 });
  const early = await page.evaluate(() => ({ loading: brimvolt.module() === null,
    bar: !document.getElementById("loading").hidden }));
  await one.tap();
  await page.waitForFunction(() => brimvolt.keys.length > 0, null, { timeout: 60000 })
    .catch(() => {});
  const keys = await page.evaluate(() => brimvolt.keys.map((k) => k.character));
  Check("slow network: the loading bar shows, and a tap before the program is in is entered",
    early.loading && early.bar && keys.join() === "49", JSON.stringify({ early, keys }));
  const firstFrame = await page.evaluate(() => brimvolt.firstFrameMs);
  figures.push(`load to the first screen at 400 kbit/s, 400 ms latency, cold and uncompressed: ` +
    `${Math.round(firstFrame)} ms`);
  await context.close();
}

// A delay that is not a number ends the program: on a phone the end panel speaks plainly, keeps
// the exit code in its details, fits the width and covers nothing of the room form.
async function EndOnAPhone(browser, base) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true,
    isMobile: true });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  await page.click("#start-play");
  await page.keyboard.type("x");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => brimvolt.exitCode !== null);
  await page.locator("#room-form").waitFor({ state: "visible" });
  const layout = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return { ended: box("ended"), room: box("room-form"), width: innerWidth,
      title: document.getElementById("ended-title").textContent,
      detail: document.getElementById("exit-code").textContent };
  });
  const { ended, room } = layout;
  const overlap = ended.left < room.right && room.left < ended.right && ended.top < room.bottom &&
    room.top < ended.bottom;
  Check("end panel at 390 px: within the width, over nothing of the room form, the code in a detail",
    !overlap && ended.left >= 0 && ended.right <= layout.width && !/code/i.test(layout.title) &&
      /106/.test(layout.detail), JSON.stringify(layout));
  await context.close();
}

// A session cut short by a reload is offered on the next visit, once; one that ended is not.
async function KeptOnce(browser, base) {
  const context = await browser.newContext();
  const page = await Open(context, `${base}/`);
  page.on("dialog", (dialog) => dialog.accept());
  await Ready(page);
  await page.click("#start-play");
  await page.keyboard.type("12");
  await page.waitForFunction(() => brimvolt.keys.length === 2);
  await page.evaluate(() => brimvolt.saveRecording());
  const offered = async () => {
    await page.reload();
    await Ready(page);
    await page.waitForTimeout(500);
    return page.locator("#last-session").isVisible();
  };
  const visits = [await offered(), await offered()];
  await page.click("#start-play");
  await page.keyboard.type("x");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => brimvolt.exitCode !== null);
  await page.evaluate(() => brimvolt.saveRecording());
  visits.push(await offered());
  Check("kept recording: offered after a cut session, once; not after a session that ended",
    JSON.stringify(visits) === "[true,false,false]", JSON.stringify(visits));
  await context.close();
}

// The start's other ways in: online goes to the room's name; the computer seats one on cycle 2
// and the page comes back at the seats' address, ready to play.
async function OtherWaysIn(browser, base) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  await page.click("#start-online");
  const online = await page.evaluate(() => document.activeElement.id);
  await page.goto(`${base}/`);
  await Ready(page);
  await Promise.all([page.waitForURL(/[?&]bot=2:normal/), page.click("#start-bot")]);
  await Ready(page);
  const bot = await page.evaluate(() => ({ start: brimvoltStart.shown(),
    focus: document.activeElement.id, seat: document.getElementById("seat-2").value }));
  Check("start: Play online goes to the room's name; against the computer, a bot on cycle 2",
    online === "room-name" && !bot.start && bot.focus === "screen" && bot.seat === "bot:normal",
    JSON.stringify({ online, bot }));
  await context.close();
}

// A pad alone answers the prompts: up, right and Start give the delay 12, right and Start two
// players; X is Backspace there, as the README's table says.
async function PadAnswers(browser, base) {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    const pad = { index: 0, id: "Test pad", connected: true, mapping: "standard",
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })), axes: [0, 0, 0, 0] };
    navigator.getGamepads = () => [pad];
    window.testPad = (button, down) => (pad.buttons[button] = { pressed: down, value: +down });
    addEventListener("load", () => dispatchEvent(new Event("gamepadconnected")));
  });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  const push = async (button) => {
    for (const down of [true, false]) {
      await page.evaluate(([b, d]) => testPad(b, d), [button, down]);
      await page.waitForTimeout(80);
    }
  };
  for (const button of [12, 15, 2, 15, 9]) await push(button);  // up, right, X, right, Start
  await State(page, "menu");
  for (const button of [15, 9]) await push(button);
  await State(page, "match");
  const keys = await page.evaluate(() => brimvolt.keys.map((k) => k.character).join());
  Check("a pad alone: the delay 12 (with a Backspace on the way) and two players: a match",
    keys === "49,50,8,50,13,50,13", keys);
  await context.close();
}

// A Brazilian browser gets Brazilian words, and the keys table fits without a sideways scroll.
async function Brazilian(browser, base) {
  const context = await browser.newContext({ locale: "pt-BR", viewport: { width: 1366, height: 768 } });
  const page = await Open(context, `${base}/`);
  await Ready(page);
  await page.locator("#key-table").waitFor({ state: "visible" });
  const overflow = () => page.evaluate(() =>
    document.getElementById("keys").scrollWidth - document.getElementById("keys").clientWidth);
  const seen = await page.evaluate(() => ({ lang: document.documentElement.lang,
    fullScreen: document.querySelector("#fullscreen .label").textContent }));
  seen.keys = [await overflow()];
  for (const width of [390, 320]) {
    await page.setViewportSize({ width, height: 800 });
    seen.keys.push(await overflow());
  }
  Check("pt-BR: Brazilian words, the keys table whole at 1366, 390 and 320 px",
    seen.lang === "pt-BR" && seen.fullScreen === "Tela cheia" && seen.keys.every((k) => k <= 0),
    JSON.stringify(seen));
  await context.close();
}

// The figures: load to the first screen cold and from the cache, and what a first visit
// downloads (counted at the server: the page's fetches and the service worker's).
async function Figures(browser, base) {
  const context = await browser.newContext();
  served.length = 0;
  const page = await Open(context, `${base}/`);
  await Ready(page);
  const cold = await page.evaluate(() => brimvolt.firstFrameMs);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
    { timeout: 20000 });
  const counts = {};
  for (const { path: name } of served) counts[name] = (counts[name] || 0) + 1;
  // The page itself comes twice: a navigation's copy in the HTTP cache is not the worker's to take.
  const twice = Object.entries(counts).filter(([name, n]) => n > 1 && name !== "index.html");
  const bytes = served.reduce((sum, r) => sum + r.bytes, 0);
  // As a compressing server sends them (the site's .br copies).
  const brotli = served.reduce((sum, r) => sum + fs.statSync(path.join(site, r.path + ".br")).size, 0);
  Check("first visit: each file downloaded once (the page's and the service worker's together)",
    twice.length === 0 && counts["brimvolt.wasm"] === 1, JSON.stringify(counts));
  const cached = [];
  for (let i = 0; i < 5; i++) {
    await page.reload();
    await Ready(page);
    cached.push(await page.evaluate(() => brimvolt.firstFrameMs));
  }
  cached.sort((a, b) => a - b);
  figures.push(`load to the first screen: cold ${cold.toFixed(1)} ms, cached ${cached[2].toFixed(1)} ms (median of 5)`);
  figures.push(`first visit: ${served.length} downloads, ${brotli} bytes as brotli (${bytes} ` +
    "uncompressed), both builds included (the service worker keeps the site for offline play)");
  await context.close();
}

const executablePath = execFileSync("bash", ["-c", "command -v chromium || command -v chromium-browser"],
  { encoding: "utf8" }).trim();
const server = await Serve();
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath, args: ["--disable-gpu", "--disable-quic",
  "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"] });
try {
  for (const test of [ByKeyboard, LeavingTheGame, ByTaps, TapWhileLoading, EndOnAPhone, KeptOnce,
    OtherWaysIn, PadAnswers, Brazilian, Figures])
    await test(browser, base);
} catch (error) {
  Check(`the test ran to its end (${error.stack})`, false);
} finally {
  await browser.close();
  server.close();
}
console.log(`\nFigures (reported, not asserted; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}):`);
for (const line of figures) console.log("  " + line);
console.log(`\nwelcome: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
