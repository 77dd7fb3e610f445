// The site around the page in headless Chromium: the service worker across rebuilds, the
// message when the program cannot load, the compressed serving of scripts/serve-site.py, and
// the figures of what a visit and a match cost (printed, not asserted).
//
//   node site_test.mjs     (after scripts/build-web.sh)
import { execFileSync, spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const builtSite = path.join(root, "build-web/site");
const headlessRunner = path.join(root, "build/bin/brimvolt-headless");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "brimvolt-site-"));
const kClock = "12:00:00";

let passed = 0;
const failures = [];
function Check(name, ok, detail = "") {
  if (ok) passed++;
  else failures.push(name);
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${!ok && detail ? ": " + detail : ""}`);
}
const figures = [];
function Figure(name, value, target) {
  figures.push(`${name}: ${value}${target ? ` (target ${target})` : ""}`);
}

// --- Sites made from the build: a copy marked with a build name, as a rebuild would change it.
// The name goes into the page (a meta element) and into both programs (a custom section of each
// .wasm, which the program never reads), then the site is finished as the build finishes it.
function CustomSection(name, payload) {
  const leb = (n) => {
    const bytes = [];
    do {
      let byte = n & 0x7f;
      n >>>= 7;
      if (n) byte |= 0x80;
      bytes.push(byte);
    } while (n);
    return bytes;
  };
  const body = Buffer.concat([Buffer.from(leb(name.length)), Buffer.from(name), Buffer.from(payload)]);
  return Buffer.concat([Buffer.from([0, ...leb(body.length)]), body]);
}

function MakeSite(dir, buildName, { aged = false } = {}) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  for (const name of fs.readdirSync(builtSite)) {
    if (/\.(gz|br)$/.test(name) || name === "sw.js") continue;
    fs.copyFileSync(path.join(builtSite, name), path.join(dir, name));
  }
  const page = path.join(dir, "index.html");
  fs.writeFileSync(page, fs.readFileSync(page, "utf8")
    .replace("<head>", `<head>\n<meta name="brimvolt-build" content="${buildName}">`));
  for (const program of ["brimvolt.wasm", "brimvolt-seats.wasm"])
    fs.appendFileSync(path.join(dir, program), CustomSection("brimvolt-build", buildName));
  execFileSync("node", [path.join(root, "scripts/finish-site.mjs"), dir,
    path.join(root, "hosts/browser/site/sw.js")], { stdio: "ignore" });
  // Files as old as a package's: a browser's HTTP cache takes them as fresh for months.
  if (aged)
    for (const name of fs.readdirSync(dir)) fs.utimesSync(path.join(dir, name), 1e9, 1e9);
}

// --- A static server as many hosts are set up: Last-Modified and no Cache-Control, so that the
// browser's HTTP cache keeps what it got. `sites` maps a path prefix to a folder and to the
// types it sends (a site may be served with a wrong one).
const kTypes = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
function Serve(sites) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    const prefix = Object.keys(sites).find((p) => url.pathname.startsWith(p));
    if (!prefix) return response.writeHead(404).end();
    const { dir, types = {} } = sites[prefix];
    const relative = decodeURIComponent(url.pathname.slice(prefix.length)) || "index.html";
    const file = path.join(dir, path.normalize(relative));
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory())
      return response.writeHead(404, "Not Found").end();
    const extension = path.extname(file);
    response.writeHead(200, {
      "Content-Type": types[extension] || kTypes[extension] || "application/octet-stream",
      "Last-Modified": fs.statSync(file).mtime.toUTCString(),
    });
    if (request.method === "HEAD") return response.end();
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function Open(context, url) {
  const page = await context.newPage();
  page.on("pageerror", (error) => Check(`no page error (${error.message})`, false));
  await page.goto(url);
  return page;
}

// The help screen is up: the program waits for the delay.
async function AtHelpScreen(page, timeout = 20000) {
  await page.waitForFunction(() => window.brimvolt && brimvolt.blocked && brimvolt.frames > 0,
    null, { timeout, polling: 10 });
}

// The build name of the page and of the program it runs, polled across the page's own reloads.
async function RunningBuild(page, want, timeout = 20000) {
  const until = Date.now() + timeout;
  let seen = null;
  while (Date.now() < until) {
    try {
      seen = await page.evaluate(() => {
        const meta = document.querySelector('meta[name="brimvolt-build"]');
        const section = typeof wasmModule !== "undefined" && wasmModule &&
          WebAssembly.Module.customSections(wasmModule, "brimvolt-build")[0];
        return {
          page: meta && meta.content,
          program: section ? new TextDecoder().decode(section) : null,
          running: !!(window.brimvolt && brimvolt.blocked && brimvolt.frames > 0),
        };
      });
      if (seen.page === want && seen.program === want && seen.running) return seen;
    } catch {
      // the page is navigating
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return seen;
}

// --- The service worker across a rebuild.
async function Rebuilt(browser, base, siteDir) {
  const context = await browser.newContext();
  const page = await Open(context, `${base}/aged/?clock=${kClock}`);
  await AtHelpScreen(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  // Another app on the same origin keeps a cache of its own; an earlier release of ours left one.
  await page.evaluate(async () => {
    await (await caches.open("another-app-v1")).put("/another/data", new Response("kept"));
    await caches.open("brimvolt-0123456789abcdef");
  });
  const seats = await Open(context, `${base}/aged/?clock=${kClock}&bot=2:hard`);
  Check("before the rebuild: the page and the build with the computer players are A",
    (await RunningBuild(seats, "A")).program === "A");
  await seats.close();

  MakeSite(siteDir, "B", { aged: true });
  await page.reload();
  const after = await RunningBuild(page, "B");
  Check("after a rebuild and a reload: the new page runs the new program",
    after && after.page === "B" && after.program === "B" && after.running, JSON.stringify(after));
  const seatsAfter = await Open(context, `${base}/aged/?clock=${kClock}&bot=2:hard`);
  const seatsBuild = await RunningBuild(seatsAfter, "B");
  Check("after a rebuild: the build with the computer players is the new one",
    seatsBuild && seatsBuild.program === "B", JSON.stringify(seatsBuild));
  await seatsAfter.close();

  const caches = await page.evaluate(async () => {
    const names = await caches.keys();
    const own = names.filter((n) => n.startsWith("brimvolt"));
    const cached = own.length === 1 ? (await (await caches.open(own[0])).keys()).map((r) =>
      new URL(r.url).pathname.replace(/^\/aged\//, "")) : [];
    const another = await caches.match("/another/data");
    return { names, own, cached, another: another ? await another.text() : null };
  });
  Check("another app's cache on the origin survives; our older caches are gone",
    caches.another === "kept" && caches.own.length === 1, JSON.stringify(caches.names));
  Check("both builds are cached with the page, before either is asked for",
    ["", "index.html", "brimvolt.js", "brimvolt.wasm", "brimvolt-seats.js", "brimvolt-seats.wasm"]
      .every((file) => caches.cached.includes(file)), JSON.stringify(caches.cached));

  // Offline, the new version still starts, with either build, at any address of the site.
  await context.setOffline(true);
  const offline = await Open(context, `${base}/aged/a-room?clock=${kClock}&bot=1:easy`);
  Check("offline after the rebuild: the build with the computer players starts from the cache, " +
    "also at an address of the site that is no file",
    (await RunningBuild(offline, "B", 10000)).program === "B");
  await context.setOffline(false);
  await context.close();
}

// --- A program that cannot load: the page says what failed.
async function LoadFailures(browser, base) {
  const cases = [
    { name: "a missing .wasm", prefix: "/no-wasm/", file: "brimvolt.wasm", says: /404/ },
    { name: "a .wasm sent as text/html", prefix: "/wrong-type/", file: "brimvolt.wasm",
      says: /text\/html.*application\/wasm/ },
    { name: "a missing .js", prefix: "/no-js/", file: "brimvolt.js", says: /404/ },
  ];
  for (const { name, prefix, file, says } of cases) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${base}${prefix}?clock=${kClock}`);
    let shown = null;
    try {
      await page.waitForSelector("#load-failure", { timeout: 10000 });
      shown = await page.textContent("#load-failure");
    } catch {
      // not shown
    }
    Check(`${name}: the page names the file and the failure`,
      shown !== null && shown.includes(file) && says.test(shown), JSON.stringify(shown));
    await context.close();
  }
}

// --- A gamepad, simulated in the page: the Gamepad API answers with pads the test sets.
async function SimulatedPads(context) {
  await context.addInitScript(() => {
    const pads = [];
    navigator.getGamepads = () => pads.slice();
    window.testPads = {
      plug(index) {
        pads[index] = { index, id: `Test pad ${index}`, connected: true, mapping: "standard",
          buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
          axes: [0, 0, 0, 0] };
        dispatchEvent(new Event("gamepadconnected"));
      },
      unplug(index) {
        delete pads[index];
        dispatchEvent(new Event("gamepaddisconnected"));
      },
      button(index, button, down) {
        pads[index].buttons[button] = { pressed: down, value: down ? 1 : 0 };
      },
      stick(index, x, y) {
        pads[index].axes = [x, y, 0, 0];
      },
    };
  });
}

// How many pixels of the page's canvas differ from a PNG file's, decoded by the browser itself.
async function PixelsDifferingFrom(page, pngFile) {
  return page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = document.querySelector("canvas");
    if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) return Infinity;
    const shot = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
    shot.drawImage(bitmap, 0, 0);
    const a = shot.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const b = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let i = 0; i < a.length; i += 4)
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differing++;
    return differing;
  }, fs.readFileSync(pngFile).toString("base64"));
}

async function GamepadSteers(browser, base) {
  const context = await browser.newContext();
  await SimulatedPads(context);
  const page = await Open(context, `${base}/?clock=${kClock}`);
  await AtHelpScreen(page);
  // Plugged before the match: pad 1 takes the first free cycle; a second pad the next one.
  await page.evaluate(() => testPads.plug(0));
  await page.waitForFunction(() => brimvoltPads.list().length === 1);
  await page.evaluate(() => testPads.plug(3));
  await page.waitForFunction(() => brimvoltPads.list().length === 2);
  const seated = await page.evaluate(() => brimvoltPads.list());
  Check("two pads plugged in: numbers 1 and 2 drive cycles 1 and 2",
    JSON.stringify(seated.map(({ index, number, seat }) => [index, number, seat])) ===
      "[[0,1,1],[3,2,2]]", JSON.stringify(seated));
  await page.evaluate(() => testPads.unplug(3));
  await page.waitForFunction(() => brimvoltPads.list().length === 1);

  // The delay and the menu from the keyboard, then the pad steers cycle 1: the d-pad left, and
  // later the stick up; Start leaves the outcome screen.
  await page.keyboard.type("10");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => brimvolt.keys.length === 3 && brimvolt.blocked);
  await page.keyboard.type("2");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !brimvolt.textMode, null, { timeout: 10000 });
  await page.waitForTimeout(400);
  const before = await page.evaluate(() => brimvolt.keys.length);
  await page.evaluate(() => testPads.button(0, 14, true));
  await page.waitForTimeout(100);
  await page.evaluate(() => testPads.button(0, 14, false));
  await page.waitForTimeout(700);
  await page.evaluate(() => testPads.stick(0, 0.1, -0.9));
  await page.waitForTimeout(100);
  await page.evaluate(() => testPads.stick(0, 0, 0));
  await page.waitForFunction(() => brimvolt.speaker.length > 0 && brimvolt.blocked, null,
    { timeout: 30000, polling: 20 });
  const pressed = await page.evaluate((n) => brimvolt.keys.slice(n), before);
  const recording = await page.evaluate(() => brimvolt.recording());

  const out = fs.mkdtempSync(path.join(work, "pad-"));
  fs.writeFileSync(path.join(out, "session.txt"), recording);
  const run = spawnSync(headlessRunner, ["--keys", path.join(out, "session.txt"), "--out", out],
    { cwd: path.dirname(headlessRunner), encoding: "latin1" });
  const final = path.join(out, "final.png");
  const differing = fs.existsSync(final) ? await PixelsDifferingFrom(page, final) : -1;
  const padLines = recording.split("\n").filter((line) => / pad:1 /.test(line));
  Check("the pad's d-pad and stick entered two keys, recorded as pad 1's",
    pressed.length === 2 && padLines.length === 2, JSON.stringify({ pressed, padLines }));
  Check("the session steered by the pad replays in the runner to the page's outcome picture",
    differing === 0, `${differing} pixels differ; runner exit ${run.status}, ${run.stderr}`);
  await page.close();

  // ?pad=2=1 seats pad 1 on cycle 2, in the build without the computer players too.
  const assigned = await Open(context, `${base}/?clock=${kClock}&pad=2=1`);
  await AtHelpScreen(assigned);
  await assigned.evaluate(() => testPads.plug(1));
  await assigned.waitForFunction(() => brimvoltPads.list().length === 1);
  const list = await assigned.evaluate(() => brimvoltPads.list());
  Check("?pad=2=1: the first pad drives cycle 2", list[0].number === 1 && list[0].seat === 2,
    JSON.stringify(list));
  // The seats panel lists the pads connected, and follows them as they come and go.
  const panel = () => assigned.evaluate(() => document.getElementById("pads").textContent);
  const shown = await panel();
  await assigned.evaluate(() => testPads.plug(0));
  await assigned.waitForFunction(() => brimvoltPads.list().length === 2);
  const two = await panel();
  await assigned.evaluate(() => testPads.unplug(1));
  await assigned.waitForFunction(() => brimvoltPads.list().length === 1);
  const left = await panel();
  Check("the seats panel lists the pads and follows them plugged and unplugged",
    shown === "Pad 1 \u2192 Cycle 2: Test pad 1" &&
      two === "Pad 1 \u2192 Cycle 2: Test pad 1; Pad 2 \u2192 Cycle 1: Test pad 0" &&
      left === "Pad 2 \u2192 Cycle 1: Test pad 0", JSON.stringify({ shown, two, left }));
  await context.close();
}

// --- Online: a page and a window (under Xvfb) play in one room of a loopback brimvolt-server,
// which also serves the page at the room's address; a page and the headless client watch.
function StartRoomServer(roomsDir, listen = "127.0.0.1:0") {
  // Every page here comes from the one address of this machine, and a test makes more rooms a
  // minute than a stranger may: the limits per address are off (the hostile suite tests them).
  const child = spawn(path.join(root, "build/bin/brimvolt-server"), ["--listen", listen,
    "--rooms-dir", roomsDir, "--site", builtSite, "--empty-timeout", "5",
    "--max-connections-per-address", "0", "--max-rooms-per-address", "0",
    "--rooms-per-minute", "0", "--max-bot-rooms-per-address", "0"],
  // The rooms' programs read their data files from the working directory.
  { cwd: path.dirname(headlessRunner), stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  return new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (match) resolve({ child, port: Number(match[1]), log: () => log });
    });
    child.once("exit", (code) => reject(new Error(`brimvolt-server exited with ${code}: ${log}`)));
  });
}

function Exited(child, timeoutMs) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => resolve(null), timeoutMs);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

// --- A room by its link alone: two pages open only http://127.0.0.1:PORT/ROOM, take cycles 1 and
// 2, see each other in the lobby and chat; a reloaded tab takes its seat back by its token, a
// page with only the name does not; when the owner leaves, the next player owns the room.
async function LobbyByLink(browser) {
  const roomsDir = fs.mkdtempSync(path.join(work, "rooms-"));
  const server = await StartRoomServer(roomsDir);
  const link = `http://127.0.0.1:${server.port}/Den`;
  const contexts = [await browser.newContext(), await browser.newContext()];
  try {
    const lobbyOf = (page) => page.evaluate(() => ({ ...brimvoltOnline.lobby(),
      name: brimvoltOnline.room().name, link: document.getElementById("lobby-link")?.value }));
    const seated = (page, seat) => page.waitForFunction((n) => window.brimvoltOnline &&
      brimvoltOnline.lobby().seat === n && brimvoltOnline.lobby().presence, seat,
      { timeout: 15000 });
    const first = await Open(contexts[0], link);
    await seated(first, 1);
    const second = await Open(contexts[1], link);
    await seated(second, 2);
    const names = [(await lobbyOf(first)).name, (await lobbyOf(second)).name];
    await first.waitForFunction((name) => brimvoltOnline.lobby().presence.seats[1] === name,
      names[1], { timeout: 5000 }).catch(() => {});
    const seen = [await lobbyOf(first), await lobbyOf(second)];
    Check("lobby: a link seats each page on the lowest free cycle, and each sees the other",
      seen.every((l) => l.presence.seats[0] === names[0] && l.presence.seats[1] === names[1] &&
        l.presence.owner === names[0] && l.link === link) && seen[0].owner && !seen[1].owner,
      JSON.stringify(seen));
    // At the delay prompt the guest is told who answers it; the owner, how to.
    const told = await second.waitForFunction((owner) =>
      document.getElementById("quick").textContent.includes(`room ${owner} answers the prompts`),
    names[0], { timeout: 5000 }).then(() => true, () => false);
    const ownerWords = await first.evaluate(() => document.getElementById("quick").textContent);
    Check("lobby: a guest at the delay prompt is told the owner answers it, the owner how to",
      told && ownerWords.startsWith("Type the delay"), JSON.stringify([await second.evaluate(
        () => document.getElementById("quick").textContent), ownerWords]));
    await second.fill("#lobby-input", "hello  den");
    await second.press("#lobby-input", "Enter");
    const heard = await first.waitForFunction((name) => brimvoltOnline.lobby().chat.some(
      ([who, text]) => who === name && text === "hello  den"), names[1], { timeout: 5000 })
      .then(() => true, () => false);
    // axe-core on the lobby as the owner sees it, a chat line in it: nothing serious or critical.
    await first.addScriptTag({ path: path.join(path.dirname(fileURLToPath(import.meta.url)),
      "node_modules/axe-core/axe.min.js") });
    const findings = await first.evaluate(async () => (await axe.run(document, {
      resultTypes: ["violations"] })).violations.filter((v) =>
      v.impact === "serious" || v.impact === "critical").map((v) => v.id));
    Check("lobby: axe-core finds nothing serious or critical in the lobby", findings.length === 0,
      JSON.stringify(findings));
    Check("lobby: a chat line reaches the room with its sender's name", heard &&
      /chat .*: hello {2}den/.test(server.log()), server.log().split("\n").filter((l) =>
        l.includes("chat")).join("; "));
    await second.reload();
    const back = await seated(second, 2).then(() => true, () => false);
    Check("lobby: a reloaded tab takes its seat back by its token", back,
      JSON.stringify(await lobbyOf(second)));
    const third = await Open(contexts[0], `${link}?name=${names[1]}`);
    await third.waitForFunction(() => brimvoltOnline.lobby().presence, null, { timeout: 15000 });
    const taker = await lobbyOf(third);
    Check("lobby: a page with only another's name does not take that seat",
      taker.seat !== 2 && taker.presence.seats[1] === names[1], JSON.stringify(taker));
    await first.close();
    const owns = await second.waitForFunction(() => brimvoltOnline.lobby().owner, null,
      { timeout: 5000 }).then(() => true, () => false);
    Check("lobby: when the owner leaves, the longest-present player owns the room", owns,
      JSON.stringify(await lobbyOf(second)));
    // The new owner frees the third page's cycle from the lobby: it watches from then on.
    await second.click(`#lobby-seats li[data-seat="${taker.seat}"] .lobby-free`).catch(() => {});
    const freed = await third.waitForFunction((seat) => brimvoltOnline.lobby().seat === 0 &&
      brimvoltOnline.lobby().presence.seats[seat - 1] === "-", taker.seat, { timeout: 5000 })
      .then(() => true, () => false);
    Check("lobby: the owner frees a cycle from the lobby, and its player watches", freed,
      JSON.stringify(await lobbyOf(third)));
    // On that free cycle the owner seats a computer player of a level from the lobby, and removes
    // it; the room refuses a guest the line with a note (this guest has the owner's name, so its
    // page cannot tell it is not the owner).
    const cycle = `#lobby-seats li[data-seat="${taker.seat}"]`;
    const botThere = (word) => third.waitForFunction(([seat, w]) =>
      brimvoltOnline.lobby().presence.seats[seat - 1] === w, [taker.seat, word], { timeout: 5000 })
      .then(() => true, () => false);
    await second.selectOption(`${cycle} .lobby-bot-level`, "hard").catch(() => {});
    await second.click(`${cycle} .lobby-bot`).catch(() => {});
    const seatedBot = await botThere("bot:hard");
    Check("lobby: the owner seats a computer player of a level on a free cycle from the lobby",
      seatedBot && /seated a computer player \(hard\)/.test(server.log()),
      JSON.stringify(await lobbyOf(third)));
    await third.evaluate(() => brimvolt.chat("bot 4 hard", true));
    const noted = await third.waitForFunction(() => brimvoltOnline.lobby().chat.some(([who, text]) =>
      who === "" && text.startsWith("only the room's owner")) &&
      document.querySelector("#lobby-chat .lobby-note"), null, { timeout: 5000 })
      .then(() => true, () => false);
    Check("lobby: a guest's computer player is refused with the room's note", noted,
      JSON.stringify((await lobbyOf(third)).chat));
    await second.click(`${cycle} .lobby-unbot`).catch(() => {});
    Check("lobby: the owner removes the computer player from the lobby", await botThere("-"),
      JSON.stringify(await lobbyOf(third)));
    await third.close();
    await second.close();
  } finally {
    for (const context of contexts) await context.close();
    server.child.kill("SIGTERM");
    await Exited(server.child, 10000);
  }
}

// The window on a cycle of a room (window_seat.sh): resolves once its window is up.
function StartWindow(args) {
  const child = spawn("bash", [path.join(root, "tests/browser/window_seat.sh"),
    path.join(path.dirname(headlessRunner), "brimvolt"), ...args],
  { cwd: path.dirname(headlessRunner), stdio: ["pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  return new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      if (/ready/.test(chunk)) resolve({ child, log: () => log, send: (line) => child.stdin.write(line + "\n") });
    });
    child.once("exit", (code) => reject(new Error(`the window ended with ${code}: ${log}`)));
  });
}

// The number of pixels in which two PNG files differ (ImageMagick), -1 when they do not compare.
function PngsDiffer(a, b) {
  const compare = execFileSync("bash", ["-c", "command -v compare-im6.q16 || command -v compare"],
    { encoding: "utf8" }).trim();
  const run = spawnSync(compare, ["-metric", "AE", a, b, "null:"], { encoding: "utf8" });
  return /^\d+$/.test(run.stderr.trim()) ? Number(run.stderr.trim()) : -1;
}

// A page whose picture differs from its room's: the page's WebSocket goes through Playwright,
// which spoils the room's `hash` lines for the first `spoiled` connections, so the very first
// picture (the delay prompt's, the stream's first hash) disagrees. The page tells the server,
// starts again and catches up; after three fresh starts it gives up with 12.
// --- A server killed mid-match and started again on its port resumes the room from its
// recording; the page, which lost its connection, joins again by itself with its seat's token
// and fast-forwards to the room, with no page error and no end.
async function RejoinsByItself(browser) {
  const roomsDir = fs.mkdtempSync(path.join(work, "rooms-"));
  let server = await StartRoomServer(roomsDir);
  const listen = `127.0.0.1:${server.port}`;
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on("pageerror", (error) => Check(`no page error (${error.message})`, false));
  try {
    await page.goto(`http://${listen}/Rejoin?seat=1&name=owner&bot=2:easy`);
    await page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0, null,
      { timeout: 10000 });
    await page.keyboard.type("5");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(400);
    await page.keyboard.type("2");
    await page.keyboard.press("Enter");
    // The match is on once the bot's keys come.
    await page.waitForFunction(() => brimvolt.keys.some((key) => key.bySeat === 2), null,
      { timeout: 15000 }).catch(() => {});
    const before = await page.evaluate(() => brimvolt.keys.length);
    server.child.kill("SIGKILL");
    await Exited(server.child, 5000);
    await page.waitForTimeout(500);
    server = await StartRoomServer(roomsDir, listen);
    await page.waitForFunction((had) => brimvolt.rejoins === 1 && brimvolt.keys.length >= had,
      before, { timeout: 20000 }).catch(() => {});
    const after = await page.evaluate(() => ({ rejoins: brimvolt.rejoins,
      keys: brimvolt.keys.length, code: brimvolt.exitCode }));
    Check("online: a page whose server was killed and started again joins the room again by " +
      "itself and catches up", before > 3 && after.rejoins === 1 && after.keys >= before &&
        after.code === null && /room Rejoin: resumed from /.test(server.log()) &&
        /room Rejoin: owner \(.*\) joined as seat:1/.test(server.log()),
      JSON.stringify({ before, after, server: server.log().slice(-600) }));
  } finally {
    await context.close();
    server.child.kill();
    await Exited(server.child, 5000);
  }
}

async function StartsAgain(browser) {
  const roomsDir = fs.mkdtempSync(path.join(work, "rooms-"));
  const server = await StartRoomServer(roomsDir);
  const context = await browser.newContext();
  const spoilHash = (line) => /^hash /.test(line)
    ? line.replace(/.$/, (digit) => (digit === "0" ? "1" : "0")) : line;
  const Spoiling = async (room, spoiled, spoil = spoilHash) => {
    const page = await context.newPage();
    page.on("pageerror", (error) => Check(`no page error (${error.message})`, false));
    let connections = 0;
    await page.routeWebSocket(/./, (ws) => {
      const spoiling = connections++ < spoiled;
      const upstream = ws.connectToServer();
      upstream.onMessage((line) => ws.send(spoiling ? spoil(line) : line));
    });
    await page.goto(`http://127.0.0.1:${server.port}/${room}?seat=1&name=owner`);
    await page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0, null,
      { timeout: 10000 });
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    return page;
  };
  try {
    const once = await Spoiling("Once", 1);
    // Started again, it catches up with the delay's keys, and it is the room's owner still: its
    // menu choice comes back in the stream.
    await once.waitForFunction(() => brimvolt.restarts === 1 && brimvolt.keys.length >= 3, null,
      { timeout: 15000 }).catch(() => {});
    await once.keyboard.press("Digit2");
    await once.waitForFunction(() => brimvolt.keys.length >= 4, null, { timeout: 10000 })
      .catch(() => {});
    const recovered = await once.evaluate(() => ({ restarts: brimvolt.restarts,
      keys: brimvolt.keys.length, code: brimvolt.exitCode }));
    Check("online: a page whose picture differs tells the server, starts again and plays on",
      recovered.restarts === 1 && recovered.keys >= 4 && recovered.code === null &&
        /room Once: owner \(.*\)'s picture differs at call 0$/m.test(server.log()),
      JSON.stringify({ recovered, server: server.log().slice(-600) }));
    await once.close();

    // Keys that enter at one moment in a block, the first of which comes to the page alone: the
    // page enters them together, once an `at` has covered their moment, as the room did. Playwright
    // sends the room three more digits with the page's first, so that the room most often takes
    // some at one moment, and holds back what follows each entry. Twice, so that it rarely misses.
    const together = [];
    for (const room of ["Paired1", "Paired2"]) {
      const paired = await context.newPage();
      await paired.routeWebSocket(/./, (ws) => {
        const upstream = ws.connectToServer();
        ws.onMessage((line) => {
          upstream.send(line);
          if (line === "key 0231") for (let i = 0; i < 3; i++) upstream.send("key 0B30");
        });
        let due = 0;
        upstream.onMessage((line) => {
          setTimeout(() => ws.send(line), Math.max(0, due - Date.now()));
          if (/^enter /.test(line)) due = Math.max(due, Date.now()) + 300;
        });
      });
      await paired.goto(`http://127.0.0.1:${server.port}/${room}?seat=1&name=owner`);
      await paired.waitForFunction(() => window.brimvolt && brimvolt.frames > 0, null,
        { timeout: 10000 });
      await paired.keyboard.type("1");
      await paired.waitForFunction(() => brimvolt.keys.length >= 4, null, { timeout: 10000 })
        .catch(() => {});
      await paired.waitForTimeout(700);
      const page = await paired.evaluate(() => ({ restarts: brimvolt.restarts,
        moments: brimvolt.keys.map((k) => `${k.call} ${k.clockMs}`) }));
      const file = fs.readdirSync(roomsDir).find((name) => name.startsWith(`${room}-`));
      const moments = (file ? fs.readFileSync(path.join(roomsDir, file), "utf8") : "")
        .split("\n").filter((line) => line.startsWith("enter "))
        .map((line) => line.split(" ").slice(1, 3).join(" "));
      together.push({ room: moments, page });
      await paired.close();
    }
    Check("online: keys of one moment in a block, the first come alone, enter together as in " +
      "the room", together.every(({ room, page }) => room.length === 4 && page.restarts === 0 &&
        JSON.stringify(page.moments) === JSON.stringify(room)), JSON.stringify(together));
    if (together.every(({ room }) => new Set(room).size === room.length))
      console.log("note: the room took no two of those keys at one moment; the check above " +
        "did not test the page's keys of one moment");

    const always = await Spoiling("Always", 99);
    await always.waitForFunction(() => brimvolt.exitCode !== null && brimvolt.restarts === 3,
      null, { timeout: 30000 }).catch(() => {});
    const gaveUp = await always.evaluate(() => ({ restarts: brimvolt.restarts,
      code: brimvolt.exitCode, said: brimvolt.stdout }));
    Check("online: a page whose picture keeps differing gives up after three fresh starts, with 12",
      gaveUp.restarts === 3 && gaveUp.code === 12 &&
        /the picture keeps differing from the room's/.test(gaveUp.said), JSON.stringify(gaveUp));
    await always.close();

    // A line the page cannot read (an `at` that goes back) ends the stream, and the page says so.
    // Every `at` after the first that moved on goes back to the start, whatever call the room
    // waits at.
    let movedOn = false;
    const unreadable = await Spoiling("Unreadable", 1, (line) => {
      const at = /^at (\d+) (\d+)$/.exec(line);
      if (!at) return line;
      if (movedOn) return "at 0 0";
      movedOn = at[1] !== "0" || at[2] !== "0";
      return line;
    });
    await unreadable.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 30000 })
      .catch(() => {});
    // The page may stop before the Enter typed at the delay prompt: that key, and one typed
    // just after, must not press the end's "Play again", which has the focus.
    await unreadable.keyboard.press("Enter");
    const stopped = await unreadable.evaluate(() => ({ code: brimvolt.exitCode,
      said: brimvolt.stdout, session: brimvolt.session }));
    Check("online: a page given a line it cannot read stops with 11 and says why, and keys " +
      "typed at the game as it stops do not start it again",
      stopped.code === 11 && /cannot read/.test(stopped.said) && stopped.session === 1,
      JSON.stringify(stopped));
    // A moment later, Enter is the player's answer to the end: the page joins the room again.
    await unreadable.waitForTimeout(600);
    await unreadable.keyboard.press("Enter");
    const again = await unreadable.evaluate(() => ({ code: brimvolt.exitCode,
      session: brimvolt.session }));
    Check("online: after the stop, Enter plays again", again.session === 2 && again.code === null,
      JSON.stringify(again));
    await unreadable.close();
  } finally {
    await context.close();
    server.child.kill("SIGTERM");
    await Exited(server.child, 5000);
  }
}

// Hosts (or joins) ROOM through the seats panel of a page the room server serves.
async function ThroughPanel(context, port, room, button) {
  const page = await Open(context, `http://127.0.0.1:${port}/`);
  await AtHelpScreen(page);
  await page.fill("#room-name", room);
  await Promise.all([page.waitForURL(/[?&]join=/), page.click(button)]);
  await page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0 && brimvolt.textMode,
    null, { timeout: 10000 });
  return page;
}

// The open rooms panel of a page the room server serves: with no room, "Play now" makes one;
// the next page lists it with its free seat, and "Play now" there takes that seat.
async function OpenRooms(browser) {
  const roomsDir = fs.mkdtempSync(path.join(work, "rooms-"));
  const server = await StartRoomServer(roomsDir);
  const context = await browser.newContext();
  try {
    const first = await Open(context, `http://127.0.0.1:${server.port}/`);
    await AtHelpScreen(first);
    await first.waitForSelector("#open-rooms:not([hidden])", { timeout: 5000 });
    const empty = await first.evaluate(() => ({ rooms: brimvoltDirectory.rooms().length,
      items: document.querySelectorAll("#open-rooms-list li").length }));
    Check("open rooms: a server without rooms lists none", empty.rooms === 0 && empty.items === 0,
      JSON.stringify(empty));
    await Promise.all([first.waitForURL(/[?&]join=/), first.click("#play-now")]);
    const made = new URL(first.url());
    const [madeServer, madeRoom] = made.searchParams.get("join").split("/");
    Check("open rooms: with none open, play now makes a room on this server at cycle 1",
      madeServer === `127.0.0.1:${server.port}` && /^room-[a-z0-9]+$/.test(madeRoom) &&
        made.searchParams.get("seat") === "1", made.href);
    await first.waitForFunction(() => window.brimvolt && brimvolt.frames > 0 && brimvolt.textMode,
      null, { timeout: 10000 });

    const second = await Open(context, `http://127.0.0.1:${server.port}/`);
    await AtHelpScreen(second);
    await second.waitForFunction(async (room) => {
      await brimvoltDirectory.refresh();
      return brimvoltDirectory.rooms().some((r) => r.name === room && r.freeSeat === 2);
    }, madeRoom, { timeout: 10000, polling: 500 });
    const listed = await second.evaluate(() =>
      [...document.querySelectorAll("#open-rooms-list a")].map((a) => a.textContent));
    Check("open rooms: the panel lists the room", listed.includes(madeRoom), JSON.stringify(listed));
    await Promise.all([second.waitForURL(/[?&]join=/), second.click("#play-now")]);
    const joined = new URL(second.url());
    Check("open rooms: play now joins the open room at its free seat",
      joined.searchParams.get("join") === `127.0.0.1:${server.port}/${madeRoom}` &&
        joined.searchParams.get("seat") === "2", joined.href);
    await second.waitForFunction(() => window.brimvolt && brimvolt.frames > 0 && brimvolt.textMode,
      null, { timeout: 10000 });
    for (let i = 0; i < 100 && !/joined as seat:2/.test(server.log()); i++)
      await second.waitForTimeout(100);
    Check("open rooms: the second page sits at cycle 2 of the room",
      new RegExp(`room ${madeRoom}: .* joined as seat:2`).test(server.log()), server.log());
  } finally {
    await context.close();
    server.child.kill("SIGTERM");
    await Exited(server.child, 5000);
  }
}

// A page that owns its room plays its session to the end: it leaves the outcome, answers the
// menu's 5 and leaves the farewell, repeating (a bounded number of times) until the room's
// program ends, since how long the outcome lasts depends on who crashed first. Each key only
// while the program runs: once it has ended, Enter or Space would press the end's "Play again",
// and the page would join (and make) the room afresh.
async function OwnerEndsSession(page) {
  const running = () => page.evaluate(() => brimvolt.exitCode === null);
  const pressWhileRunning = async (...keys) => {
    for (const key of keys) if (await running()) await page.keyboard.press(key);
  };
  for (let i = 0; i < 8 && (await running()); i++) {
    // Backspace leaves the outcome, or clears the menu's answer; Space leaves the farewell.
    await page.waitForTimeout(1000);
    await pressWhileRunning("Backspace");
    await page.waitForTimeout(500);
    await pressWhileRunning("Backspace", "Digit5", "Enter");
    await page.waitForTimeout(700);
    await pressWhileRunning("Space");
  }
  await page.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 10000 });
}

async function OnlineRoom(browser) {
  const roomsDir = fs.mkdtempSync(path.join(work, "rooms-"));
  const server = await StartRoomServer(roomsDir);
  const context = await browser.newContext();
  let client = null;
  let seated = null;
  try {
    // The page makes the room with its seats panel's "Host a room", and owns it, on cycle 1.
    const page = await ThroughPanel(context, server.port, "Lab-room", "#room-host");
    const entered = (n) => page.waitForFunction((count) => brimvolt.keys.length >= count, n,
      { timeout: 10000 });
    // The addresses the page's panel offers: its own room, a new room, a friend's link.
    const addresses = await page.evaluate(() => {
      const hosted = brimvoltOnline.hostRoom({ server: "127.0.0.1:9000", room: "Mine", seat: 2,
        bots: ["3:hard"] });
      const page = new URL(hosted.page);
      const room = brimvoltOnline.room();
      return [{ ...room, name: /^player-\d{6}$/.test(room.name) }, hosted.address,
        page.searchParams.get("join"), page.searchParams.get("seat"),
        page.searchParams.getAll("bot"), hosted.link, brimvoltOnline.roomLink("example.org/Friday"),
        new URL(brimvoltOnline.joinRoom("h:1/R", { watch: true })).searchParams.get("watch")];
    });
    Check("online: the page's addresses (its room, a new room, a friend's link)",
      JSON.stringify(addresses) === JSON.stringify([
        { mode: "join", address: `127.0.0.1:${server.port}/Lab-room`, seat: "1", name: true },
        "127.0.0.1:9000/Mine", "127.0.0.1:9000/Mine", "2", ["3:hard"],
        "http://127.0.0.1:9000/Mine", "http://example.org:8787/Friday", "h:1/R"]),
      JSON.stringify(addresses));
    // The window joins it on cycle 2; the headless client watches.
    const windowShot = path.join(work, "window-final.png");
    seated = await StartWindow(["--join", `127.0.0.1:${server.port}/Lab-room`, "--seat", "2",
      "--name", "window", "--final-shot", windowShot]);
    const out = fs.mkdtempSync(path.join(work, "watched-"));
    client = spawn(headlessRunner, ["--join", `127.0.0.1:${server.port}/Lab-room`, "--watch",
      "--name", "runner", "--out", out], { cwd: path.dirname(headlessRunner),
      stdio: ["ignore", "ignore", "pipe"] });
    let clientLog = "";
    client.stderr.on("data", (chunk) => (clientLog += chunk));
    // A second page watches; what it types goes nowhere.
    const watcher = await Open(context,
      `http://127.0.0.1:${server.port}/?watch=127.0.0.1:${server.port}/Lab-room&name=watcher`);
    await watcher.waitForFunction(() => window.brimvolt && brimvolt.frames > 0, null,
      { timeout: 10000 });
    await watcher.keyboard.type("3");
    // A page asking for a cycle another name holds is refused, and says so.
    const intruder = await Open(context,
      `http://127.0.0.1:${server.port}/Lab-room?seat=1&name=intruder`);
    await intruder.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 10000 });
    const refusal = await intruder.evaluate(() => ({ code: brimvolt.exitCode, said: brimvolt.stdout }));
    Check("online: a page refused a taken cycle ends with 10 and the server's reason",
      refusal.code === 10 && /refused \(seat\): "cycle 1 is taken by /.test(refusal.said),
      JSON.stringify(refusal));
    await intruder.close();

    // The delay's first digit from the page's own buttons (as a touch screen presses): in a room
    // it goes to the room like the keyboard's keys, and comes back in the stream.
    await page.evaluate(() => brimvolt.press(0x02));
    await page.keyboard.type("0");
    await page.keyboard.press("Enter");
    await entered(3).catch(() => {});
    const delayKeys = await page.evaluate(() => brimvolt.keys.map((k) => k.character));
    Check("online: a key of the page's buttons goes to the room, as the keyboard's do",
      JSON.stringify(delayKeys.slice(0, 3)) === JSON.stringify([0x31, 0x30, 0x0D]),
      JSON.stringify(delayKeys));
    await page.keyboard.type("2");
    await page.keyboard.press("Enter");
    await entered(5);
    await page.evaluate(() => {
      window.matchStart = performance.now();
      window.presentTimes = [];
      brimvolt.on("present", () => presentTimes.push(performance.now()));
    });
    // The window steers cycle 2 with real X key events while the match runs.
    seated.send("sleep 0.2");
    seated.send("key KP_4");
    seated.send("sleep 0.3");
    seated.send("key KP_8");
    seated.child.stdin.end();
    await page.waitForTimeout(900);
    await page.keyboard.press("KeyS");
    await page.waitForFunction(() => brimvolt.speaker.length > 0, null, { timeout: 30000 });
    // How smoothly the page played the match by the room's jitter buffer: a note, not a check.
    const stalls = await page.evaluate(() => {
      // Parts of one picture put up together count as one.
      const times = presentTimes.filter((t, i) => t >= matchStart &&
        (i === 0 || t - presentTimes[i - 1] >= 2));
      const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
      const at = (share) => Math.round(gaps[Math.floor(gaps.length * share)]);
      return gaps.length === 0 ? null
        : { pictures: times.length, p50: at(0.5), p99: at(0.99), most: Math.round(gaps.at(-1)) };
    });
    console.log(`note: the page's pictures in the room's match: ${JSON.stringify(stalls)} ` +
      "(ms between pictures: median, 99th percentile, longest)");
    // The outcome, the menu's 5 and the farewell, all from the page, which owns the room.
    await OwnerEndsSession(page);
    const pageEnd = await page.evaluate(() => ({ code: brimvolt.exitCode,
      keys: brimvolt.keys.length, seats: [...new Set(brimvolt.keys.map((k) => k.call))].length }));
    const windowCode = await Exited(seated.child, 25000);
    const clientCode = await Exited(client, 10000);

    // The room's recording, replayed by the runner: the server's final picture.
    const recordings = fs.readdirSync(roomsDir).filter((name) => name.startsWith("Lab-room-"));
    const replayOut = fs.mkdtempSync(path.join(work, "replay-"));
    const replay = recordings.length === 1 ? spawnSync(headlessRunner, ["--keys",
      path.join(roomsDir, recordings[0]), "--out", replayOut], { cwd: path.dirname(headlessRunner) })
      : { status: null };
    const serverFinal = path.join(replayOut, "final.png");
    const pageDiffers = fs.existsSync(serverFinal) ? await PixelsDifferingFrom(page, serverFinal) : -1;
    const recording = recordings.length === 1
      ? fs.readFileSync(path.join(roomsDir, recordings[0]), "utf8") : "";
    Check("online: the page and the window play one room to its end, both exit 0",
      pageEnd.code === 0 && windowCode === 0 && replay.status === 0,
      JSON.stringify({ pageEnd, windowCode, replay: replay.status, window: seated.log() }));
    Check("online: both seats pressed keys in the room's recording",
      /keyboard:1 /.test(recording) && /keyboard:2 /.test(recording),
      `${recording.slice(-400)}\nserver: ${server.log()}\nwindow: ${seated.log()}`);
    Check("online: the page ends on the server's final picture", pageDiffers === 0,
      `${pageDiffers} pixels differ`);
    const windowDiffers = fs.existsSync(windowShot) && fs.existsSync(serverFinal)
      ? PngsDiffer(windowShot, serverFinal) : -1;
    Check("online: the window ends on the server's final picture", windowDiffers === 0,
      `${windowDiffers} pixels differ`);
    await watcher.waitForFunction(() => brimvolt.exitCode !== null, null, { timeout: 10000 });
    const watched = await watcher.evaluate(() => brimvolt.exitCode);
    const watcherDiffers = fs.existsSync(serverFinal)
      ? await PixelsDifferingFrom(watcher, serverFinal) : -1;
    Check("online: a page watching the room ends on it too, and its keys went nowhere",
      watched === 0 && watcherDiffers === 0 && !/ 0433\n/.test(recording),
      JSON.stringify({ watched, watcherDiffers }));
    const clientFinal = path.join(out, "final.png");
    Check("online: the headless client watching ends on it too",
      clientCode === 0 && fs.existsSync(clientFinal) &&
        fs.readFileSync(clientFinal).equals(fs.readFileSync(serverFinal)), clientLog);
    await page.close();
    await watcher.close();

    // A friend's "Join a room" with only the room's name takes a free cycle in it.
    const host = await ThroughPanel(context, server.port, "Friends", "#room-host");
    const friend = await ThroughPanel(context, server.port, "Friends", "#room-join");
    const Joined = () => server.log().match(/room Friends: .* joined as [^\n]*/g) || [];
    for (let i = 0; i < 50 && Joined().length < 2; i++) await friend.waitForTimeout(100);
    const joined = Joined();
    const friendRoom = await friend.evaluate(() => [brimvoltOnline.room(), brimvolt.exitCode]);
    Check("online: the panel's \"Join a room\" joins the room its \"Host a room\" made",
      joined.length === 2 && friendRoom[0].address === `127.0.0.1:${server.port}/Friends` &&
        friendRoom[1] === null, JSON.stringify({ joined, friendRoom }));
    await host.close();
    await friend.close();
  } finally {
    if (client && client.exitCode === null) client.kill();
    if (seated && seated.child.exitCode === null) {
      seated.child.kill("SIGTERM");
      await Exited(seated.child, 5000);
    }
    await context.close();
    server.child.kill("SIGTERM");
    await Exited(server.child, 5000);
  }
}

// --- A seated page runs ahead of its room in a match with a hard computer player: its line shows
// the round trip and the rollbacks, the bot's keys take it back, and at the end its recording is
// the room's byte for byte and its picture the room's final one.
async function AheadWithBot(browser) {
  const roomsDir = fs.mkdtempSync(path.join(work, "rooms-"));
  const server = await StartRoomServer(roomsDir);
  const context = await browser.newContext();
  try {
    const page = await Open(context, `http://127.0.0.1:${server.port}/Ahead?seat=1&bot=2:hard` +
      "&name=ahead");
    await page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0 && brimvolt.textMode,
      null, { timeout: 10000 });
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => brimvolt.keys.length >= 3, null, { timeout: 10000 });
    await page.keyboard.type("2");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !brimvolt.textMode, null, { timeout: 10000 });
    // The line shows once the round trip is known; the page's own keys enter as it runs ahead.
    await page.keyboard.press("KeyS");
    const shown = await page.waitForFunction(() => brimvolt.aheadLog.some((f) => f.roundTripMs > 0) &&
      !document.getElementById("lobby-ahead").hidden, null, { timeout: 5000, polling: 20 })
      .then(() => true, () => false);
    const line = await page.evaluate(() => document.getElementById("lobby-ahead").textContent);
    await page.waitForFunction(() => brimvolt.speaker.length > 0, null, { timeout: 30000 });
    await OwnerEndsSession(page);
    // The figures of the program that ran the match: a page that went past news too late to go
    // back for, at the match's end, started afresh (uncounted) and caught up.
    const end = await page.evaluate(() => ({ code: brimvolt.exitCode, restarts: brimvolt.restarts,
      startsOver: brimvolt.startsOver, recording: brimvolt.recording(),
      ahead: brimvolt.aheadLog.filter((f) => f.session === brimvolt.aheadLog[0].session).at(-1) }));
    Check("ahead: a seated page's line shows the round trip and the rollbacks while it runs ahead",
      shown && /^Round trip \d+ ms \u00b7 \d+\.\d rollbacks\/s$/.test(line), JSON.stringify(line));
    const { recording, ...figures } = end;
    Check("ahead: the bot's keys took the page back, and its picture never differed from the room's",
      end.ahead && end.ahead.rollbacks > 0 && end.restarts === 0, JSON.stringify(figures));
    const recordings = fs.readdirSync(roomsDir).filter((name) => name.startsWith("Ahead-"));
    const roomRecording = recordings.length === 1
      ? fs.readFileSync(path.join(roomsDir, recordings[0]), "utf8") : "";
    Check("ahead: the page's recording is the room's, byte for byte, with its own keys in it",
      end.code === 0 && recording === roomRecording && /keyboard:1 /.test(recording),
      JSON.stringify({ code: end.code, page: recording.slice(-300), room: roomRecording.slice(-300) }));
    const replayOut = fs.mkdtempSync(path.join(work, "replay-"));
    const replay = recordings.length === 1 ? spawnSync(headlessRunner, ["--keys",
      path.join(roomsDir, recordings[0]), "--out", replayOut], { cwd: path.dirname(headlessRunner) })
      : { status: null };
    const serverFinal = path.join(replayOut, "final.png");
    const differs = fs.existsSync(serverFinal) ? await PixelsDifferingFrom(page, serverFinal) : -1;
    Check("ahead: the page ends on the room's final picture", replay.status === 0 && differs === 0,
      `${differs} pixels differ; replay ${replay.status}`);
    if (end.ahead)
      Figure("a page running ahead in a room with a hard bot (loopback): rollbacks, ticks re-run, " +
        "cost", `${end.ahead.rollbacks} rollbacks, ${end.ahead.ticksRerun} ticks re-run, ` +
        `${(end.ahead.rollbackMs / Math.max(1, end.ahead.measured)).toFixed(3)} ms each on ` +
        `average (longest ${end.ahead.longestRollbackMs.toFixed(3)} ms), a tick's save ` +
        `${(1000 * end.ahead.saveMs / Math.max(1, end.ahead.saves)).toFixed(1)} \u00b5s; ` +
        `started afresh to catch up ${end.startsOver} times`, "");
    await page.close();
  } finally {
    await context.close();
    server.child.kill("SIGTERM");
    await Exited(server.child, 5000);
  }
}

// --- scripts/serve-site.py: types and precompressed copies.
function StartSiteServer(dir) {
  const child = spawn("python3", [path.join(root, "scripts/serve-site.py"), dir, "0"],
    { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((resolve, reject) => {
    child.stdout.once("data", (line) => {
      const match = /:(\d+)\//.exec(String(line));
      if (match) resolve({ child, port: Number(match[1]) });
      else reject(new Error(`serve-site.py said ${line}`));
    });
    child.once("exit", (code) => reject(new Error(`serve-site.py exited with ${code}`)));
  });
}

function Get(port, file, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding ? { "Accept-Encoding": acceptEncoding } : {};
    http.get({ host: "127.0.0.1", port, path: "/" + file, headers }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks) }));
    }).on("error", reject);
  });
}

async function CompressedServing(port) {
  const decoders = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, identity: (b) => b };
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const wrong = [];
  for (const file of ["", "index.html", "loading.js", "sw.js", "brimvolt.js", "brimvolt.wasm",
    "brimvolt-seats.wasm"]) {
    const original = fs.readFileSync(path.join(builtSite, file || "index.html"));
    for (const [accept, want] of [["gzip, deflate, br", "br"], ["gzip", "gzip"], ["", "identity"],
      ["br;q=0, gzip", "gzip"]]) {
      const answer = await Get(port, file, accept);
      const encoding = answer.headers["content-encoding"] || "identity";
      const type = (answer.headers["content-type"] || "").split(";")[0];
      const body = encoding in decoders ? decoders[encoding](answer.body) : null;
      if (answer.status !== 200 || encoding !== want || type !== types[path.extname(file || "index.html")] ||
        !body || !body.equals(original) || !/Accept-Encoding/.test(answer.headers.vary || ""))
        wrong.push(`${file || "/"} with "${accept}": ${answer.status} ${encoding} ${type}`);
    }
  }
  Check("serve-site.py: each file with its type, in the encoding the browser takes, unchanged",
    wrong.length === 0, wrong.join("; "));
  const missing = await Get(port, "brimvolt.wasm.br", "br");
  const outside = await Get(port, "../../etc/passwd", "");
  Check("serve-site.py: the compressed copies and paths outside the site are not served",
    missing.status === 404 && outside.status === 404, `${missing.status} ${outside.status}`);
}

// The bytes a first visit moves through the site server (everything: the page, its program, and
// what the service worker then caches), counted by a proxy in front of it.
function CountingProxy(port) {
  const counted = { down: 0 };
  const proxy = net.createServer((client) => {
    const upstream = net.connect(port, "127.0.0.1");
    upstream.on("data", (chunk) => (counted.down += chunk.length));
    client.pipe(upstream).pipe(client);
    client.on("error", () => upstream.destroy());
    upstream.on("error", () => client.destroy());
  });
  return new Promise((resolve) => proxy.listen(0, "127.0.0.1", () => resolve({ proxy, counted })));
}

async function FirstVisit(browser, port) {
  const { proxy, counted } = await CountingProxy(port);
  const context = await browser.newContext();
  const page = await context.newPage();
  const pageBytes = [];
  page.on("requestfinished", async (request) => {
    const sizes = await request.sizes();
    pageBytes.push(sizes.responseHeadersSize + sizes.responseBodySize);
  });
  await page.goto(`http://127.0.0.1:${proxy.address().port}/?clock=${kClock}`);
  await AtHelpScreen(page);
  const loadMs = await page.evaluate(() => brimvolt.firstFrameMs);
  await page.waitForTimeout(100);
  const toHelp = pageBytes.reduce((sum, n) => sum + n, 0);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await page.waitForTimeout(300);
  Figure("first visit through serve-site.py: what the page loads (compressed, with headers)",
    `${toHelp} bytes in ${pageBytes.length} files`, "< 70 KB");
  Figure("first visit: all the server sent, with what the service worker then caches " +
    "(both builds, fetched afresh)", `${counted.down} bytes`, "");
  Figure("first visit: page load to the help screen", `${loadMs.toFixed(1)} ms`, "< 100 ms");

  // The main thread during a match at delay 10, over three seconds of it.
  await page.keyboard.type("10");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => brimvolt.keys.length === 3 && brimvolt.blocked, null,
    { timeout: 10000 });
  await page.keyboard.type("2");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !brimvolt.textMode && !brimvolt.blocked, null, { timeout: 10000 });
  await page.waitForTimeout(300);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const metrics = async () => Object.fromEntries(
    (await cdp.send("Performance.getMetrics")).metrics.map(({ name, value }) => [name, value]));
  const programMs = () => page.evaluate(() => game.module.programMs);
  const before = { ...(await metrics()), program: await programMs() };
  const start = Date.now();
  await page.waitForTimeout(3000);
  const after = { ...(await metrics()), program: await programMs() };
  const span = (Date.now() - start) / 1000;
  const share = (name, scale = 1) =>
    (((after[name] - before[name]) / scale / span) * 100).toFixed(2);
  const inMatch = await page.evaluate(() => brimvolt.speaker.length === 0);
  Figure("main thread during a match at delay 10", `${share("TaskDuration")} %, of it the ` +
    `program between its wakes ${share("program", 1000)} %` +
    `${inMatch ? "" : " (the match ended before the span did)"}`, "< 3 %");
  await context.close();
  proxy.close();
}

// --- Run.
const executablePath = execFileSync("bash", ["-c", "command -v chromium || command -v chromium-browser"],
  { encoding: "utf8" }).trim();
const aged = path.join(work, "aged");
const broken = { noWasm: path.join(work, "no-wasm"), noJs: path.join(work, "no-js") };
MakeSite(aged, "A", { aged: true });
MakeSite(broken.noWasm, "A");
fs.rmSync(path.join(broken.noWasm, "brimvolt.wasm"));
MakeSite(broken.noJs, "A");
fs.rmSync(path.join(broken.noJs, "brimvolt.js"));
const server = await Serve({
  "/aged/": { dir: aged },
  "/no-wasm/": { dir: broken.noWasm },
  "/no-js/": { dir: broken.noJs },
  "/wrong-type/": { dir: builtSite, types: { ".wasm": "text/html" } },
  "/": { dir: builtSite },
});
const base = `http://127.0.0.1:${server.address().port}`;
const siteServer = await StartSiteServer(builtSite);
const browser = await chromium.launch({
  executablePath,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
try {
  await Rebuilt(browser, base, aged);
  await LoadFailures(browser, base);
  await GamepadSteers(browser, base);
  await OnlineRoom(browser);
  await AheadWithBot(browser);
  await LobbyByLink(browser);
  await OpenRooms(browser);
  await StartsAgain(browser);
  await RejoinsByItself(browser);
  await CompressedServing(siteServer.port);
  await FirstVisit(browser, siteServer.port);
} catch (error) {
  Check(`the test ran to its end (${error.stack})`, false);
} finally {
  await browser.close();
  server.close();
  siteServer.child.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`\nFigures (reported, not asserted; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} cores):`);
for (const line of figures) console.log("  " + line);
console.log(`\nsite: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
