// What the web page costs, measured in headless Chromium and printed, not asserted: the tick rate
// (program time against real time, at delay 10) and the main thread's busy share during a match,
// at 1x, 4x and 6x CPU slowdown, with nobody, two and four hard computer players at the cycles;
// the load to the first interactive screen, cold and cached; the bytes of the first visit. Each
// match is measured for a few seconds. A figure that cannot be measured is said so, and the
// script then exits 1.
//
// With --room, the page in a room of a loopback brimvolt-server instead (build/bin), seated on
// cycle 1 beside a hard computer player, through a proxy that delays each way by half a round
// trip: the main thread's busy share in the match running ahead and, for comparison, only
// following the stream (?run-ahead=off), and what running ahead costs there (the rollbacks, the
// ticks re-run, a rollback's time and a tick's save, as the page measures them).
//
//   node scripts/page-report.mjs [--room]   (after scripts/build-web.sh and, once,
//                                            npm ci in tests/browser, which holds playwright-core)
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const requireFromTests = createRequire(path.join(root, "tests/browser/package.json"));
const { chromium } = requireFromTests("playwright-core");
const site = path.join(root, "build-web/site");
const kMatchMs = 4000;  // real time a match is measured for
const kSlowdowns = [1, 4, 6];
const kSeatings = [
  { name: "people only, 2 players", players: 2, bots: [] },
  { name: "2 hard bots", players: 2, bots: [1, 2] },
  { name: "4 hard bots", players: 4, bots: [1, 2, 3, 4] },
];

const missing = [];
function Missing(name, why) {
  missing.push(name);
  console.log(`  ${name}: cannot be measured (${why})`);
}

// --- The site, served as the server serves it: the precompressed copy the browser takes. The
// bytes sent are counted, so that the first visit is what went over the wire.
let bytesSent = 0;
const sent = [];  // [path, encoding, bytes] of each response
const kTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".png": "image/png" };
function Serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    const relative = path.normalize(decodeURIComponent(url.pathname).slice(1) || "index.html");
    const file = path.join(site, relative);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) ||
        fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    const accepted = request.headers["accept-encoding"] || "";
    const headers = { "Content-Type": kTypes[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache", "Vary": "Accept-Encoding" };
    let body = file;
    for (const [encoding, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
      if (new RegExp(`\\b${encoding}\\b`).test(accepted) && fs.existsSync(file + suffix)) {
        body = file + suffix;
        headers["Content-Encoding"] = encoding;
        break;
      }
    }
    const bytes = fs.readFileSync(body);
    bytesSent += bytes.length;
    sent.push([relative, headers["Content-Encoding"] || "identity", bytes.length]);
    response.writeHead(200, { ...headers, "Content-Length": bytes.length });
    response.end(bytes);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Waits until the program blocks for a key with `keyCount` keys entered and its picture shown.
async function Settle(page, keyCount, timeout = 30000) {
  await page.waitForFunction(
    (n) => brimvolt.keys.length === n && brimvolt.blocked && !brimvolt.framePending &&
      brimvolt.frames > 0,
    keyCount, { timeout, polling: 10 });
}

// --- Load and bytes.
async function Loads(browser, base) {
  const context = await browser.newContext();
  bytesSent = 0;
  sent.length = 0;
  const page = await context.newPage();
  await page.goto(`${base}/`);
  await Settle(page, 0);
  const cold = await page.evaluate(() => brimvolt.firstFrameMs);
  const toFirstScreen = bytesSent;
  const firstFiles = sent.length;
  // The service worker fills its cache after the first screen; that is part of the visit too.
  await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready);
  await page.waitForTimeout(1500);
  const wholeVisit = bytesSent;
  const visit = sent.slice(0);
  const cached = [];
  for (let i = 0; i < 5; i++) {
    await page.reload();
    await Settle(page, 0);
    cached.push(await page.evaluate(() => brimvolt.firstFrameMs));
  }
  cached.sort((a, b) => a - b);
  await context.close();
  console.log(`  load to the first interactive screen, cold: ${cold.toFixed(1)} ms`);
  console.log(`  load to the first interactive screen, cached (median of 5): ` +
    `${cached[2].toFixed(1)} ms`);
  console.log(`  first visit: ${toFirstScreen} bytes to the first screen, ${wholeVisit} bytes ` +
    `with the service worker's cache filled (${firstFiles} and ${visit.length} responses)`);
  const files = visit.map(([file, encoding, bytes]) => `${file} ${encoding} ${bytes}`);
  console.log(`    ${files.join(", ")}`);
}

// Slows the page's CPU by `slowdown` and gives what reads its main thread's busy time so far, in
// seconds.
async function SlowedDown(context, page, slowdown) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
  await cdp.send("Performance.enable");
  return async () => (await cdp.send("Performance.getMetrics")).metrics
    .find((m) => m.name === "TaskDuration").value;
}

// --- A match: its tick rate and the main thread's busy share.
async function Match(browser, base, seating, slowdown) {
  const name = `${seating.name}, ${slowdown}x slowdown`;
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    const query = seating.bots.map((n) => `bot=${n}:hard`).join("&");
    await page.goto(`${base}/?clock=12:00:00${query ? "&" + query : ""}`);
    await Settle(page, 0);
    const taskSeconds = await SlowedDown(context, page, slowdown);
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    await Settle(page, 3);
    const tonesBefore = await page.evaluate(() => {
      brimvolt.wakes = [];
      return brimvolt.speaker.length;
    });
    await page.keyboard.type(String(seating.players));
    await page.keyboard.press("Enter");
    const busyBefore = await taskSeconds();
    const start = Date.now();
    await page.waitForTimeout(kMatchMs);
    const busy = (await taskSeconds()) - busyBefore;
    const realSeconds = (Date.now() - start) / 1000;
    const { wakes, speaker } = await page.evaluate(() =>
      ({ wakes: brimvolt.wakes, speaker: brimvolt.speaker }));
    // Up to the match's first crash tone: after it the outcome screen waits for a key.
    const crash = speaker.slice(tonesBefore).find((tone) => tone.clockMs > 0);
    const points = wakes.filter((w) => !crash || w.clockMs <= crash.clockMs);
    const span = points.length ? points[points.length - 1].realMs - points[0].realMs : 0;
    if (points.length < 20 || span < 1000) {
      Missing(name, `the match gave ${points.length} wakes over ${Math.round(span)} ms`);
      return;
    }
    // The slope of a least-squares line of program time against real time.
    const n = points.length;
    const mean = (f) => points.reduce((sum, p) => sum + f(p), 0) / n;
    const meanReal = mean((p) => p.realMs), meanClock = mean((p) => p.clockMs);
    const rate = mean((p) => (p.realMs - meanReal) * (p.clockMs - meanClock)) /
      mean((p) => (p.realMs - meanReal) ** 2);
    console.log(`  ${name}: tick rate ${(rate * 100).toFixed(1)} % of nominal over ` +
      `${Math.round(span)} ms (${n} wakes); ` +
      `main thread ${(100 * busy / realSeconds).toFixed(1)} % ` +
      `busy${crash ? " (the match ended within the span)" : ""}`);
  } catch (error) {
    Missing(name, error.message.split("\n")[0]);
  } finally {
    await context.close();
  }
}

// --- In a room: the server, and a proxy that delays what passes it by `delayMs` each way.
const kRoundTrips = [0, 80];
function StartRoomServer(roomsDir) {
  const bin = path.join(root, "build/bin");
  const child = spawn(path.join(bin, "brimvolt-server"), ["--listen", "127.0.0.1:0",
    "--rooms-dir", roomsDir, "--site", site, "--empty-timeout", "5",
    "--max-connections-per-address", "0", "--max-rooms-per-address", "0",
    "--rooms-per-minute", "0", "--max-bot-rooms-per-address", "0"],
  { cwd: bin, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  return new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
      if (match) resolve({ child, port: Number(match[1]) });
    });
    child.once("exit", (code) => reject(new Error(`brimvolt-server exited with ${code}: ${log}`)));
  });
}

function DelayingProxy(port, delayMs) {
  const proxy = net.createServer((near) => {
    const far = net.connect(port, "127.0.0.1");
    const pass = (from, to) => {
      from.on("data", (chunk) => setTimeout(() => to.writable && to.write(chunk), delayMs));
      from.on("end", () => setTimeout(() => to.end(), delayMs));
      from.on("error", () => to.destroy());
    };
    pass(near, far);
    pass(far, near);
  });
  return new Promise((resolve) => proxy.listen(0, "127.0.0.1", () => resolve(proxy)));
}

let roomCount = 0;
const kRoomMatchMs = 3000;  // real time a match in a room is measured for
async function RoomMatch(browser, port, roundTripMs, ahead, slowdown) {
  const name = `in a room beside three hard bots, round trip ${roundTripMs} ms, ` +
    `${ahead ? "running ahead" : "following the stream"}, ${slowdown}x slowdown`;
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    const room = `Report${++roomCount}`;
    await page.goto(`http://127.0.0.1:${port}/${room}?seat=1&bot=2:hard&bot=3:hard&bot=4:hard` +
      `&name=report${ahead ? "" : "&run-ahead=off"}`);
    // In a room the program's blocks follow the room's: the prompt is up once it shows.
    await page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0 && brimvolt.textMode,
      null, { timeout: 20000 });
    await page.waitForTimeout(300);
    const taskSeconds = await SlowedDown(context, page, slowdown);
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => brimvolt.keys.length >= 3, null, { timeout: 10000 });
    await page.keyboard.type("4");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !brimvolt.textMode, null, { timeout: 10000 });
    const session = await page.evaluate(() => brimvolt.session);
    const busyBefore = await taskSeconds();
    const start = Date.now();
    // Cycle 1 starts at the bottom going up: it turns left halfway, so that the match lasts.
    await page.waitForTimeout(kRoomMatchMs / 2);
    await page.keyboard.press("KeyS");
    await page.waitForTimeout(kRoomMatchMs / 2);
    const busy = (await taskSeconds()) - busyBefore;
    const realSeconds = (Date.now() - start) / 1000;
    const { log, again } = await page.evaluate((n) => ({
      log: brimvolt.aheadLog.filter((f) => f.session === n), again: brimvolt.session !== n }),
    session);
    let costs = "";
    if (ahead) {
      const first = log.find((f) => f.roundTripMs > 0), last = log.at(-1);
      if (!first || first === last) {
        Missing(name, "the page gave too few figures of running ahead");
        return;
      }
      const seconds = (last.ms - first.ms) / 1000;
      const rollbacks = last.rollbacks - first.rollbacks;
      costs = `; round trip ${last.roundTripMs.toFixed(0)} ms, ` +
        `${(rollbacks / seconds).toFixed(1)} rollbacks/s, ` +
        `${((last.ticksRerun - first.ticksRerun) / Math.max(1, rollbacks)).toFixed(1)} ticks ` +
        `re-run each, a rollback (load and re-run) ${((last.rollbackMs - first.rollbackMs) /
          Math.max(1, last.measured - first.measured)).toFixed(3)} ms on average (longest ` +
        `${last.longestRollbackMs.toFixed(3)} ms), a tick's save ` +
        `${(1000 * last.saveMs / Math.max(1, last.saves)).toFixed(1)} \u00b5s`;
    }
    console.log(`  ${name}: main thread ${(100 * busy / realSeconds).toFixed(1)} % busy${costs}` +
      `${again ? " (the page started afresh within the span, news too late to go back for)" : ""}`);
  } catch (error) {
    Missing(name, error.message.split("\n")[0]);
  } finally {
    await context.close();
  }
}

async function Rooms(browser) {
  const roomsDir = fs.mkdtempSync(path.join(os.tmpdir(), "page-report-rooms-"));
  const server = await StartRoomServer(roomsDir);
  try {
    for (const roundTripMs of kRoundTrips) {
      const proxy = await DelayingProxy(server.port, roundTripMs / 2);
      try {
        for (const slowdown of [1, 4])
          for (const ahead of [true, false])
            await RoomMatch(browser, proxy.address().port, roundTripMs, ahead, slowdown);
      } finally {
        proxy.close();
      }
    }
  } finally {
    server.child.kill("SIGTERM");
    fs.rmSync(roomsDir, { recursive: true, force: true });
  }
}

// --- Run.
const inRooms = process.argv.includes("--room");
if (inRooms && !fs.existsSync(path.join(root, "build/bin/brimvolt-server"))) {
  console.error("page-report: --room needs build/bin/brimvolt-server (ninja -C build)");
  process.exit(1);
}
if (!fs.existsSync(path.join(site, "index.html"))) {
  console.error("page-report: no build-web/site/index.html: run scripts/build-web.sh first");
  process.exit(1);
}
const executablePath = execFileSync("bash",
  ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" }).trim();
const server = await Serve();
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
console.log(`The page (load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ` +
  `${os.cpus().length} cores):`);
try {
  if (inRooms) {
    await Rooms(browser);
  } else {
    try {
      await Loads(browser, base);
    } catch (error) {
      Missing("load and first visit", error.message.split("\n")[0]);
    }
    for (const seating of kSeatings)
      for (const slowdown of kSlowdowns) await Match(browser, base, seating, slowdown);
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`(load average at the end ${os.loadavg().map((l) => l.toFixed(1)).join(" ")})`);
if (missing.length) {
  console.log(`page-report: ${missing.length} figure(s) could not be measured`);
  process.exit(1);
}
