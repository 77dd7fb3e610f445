// What the web page costs, measured in headless Chromium and printed, not asserted: the tick rate
// (program time against real time, at delay 10) and the main thread's busy share during a match,
// at 1x, 4x and 6x CPU slowdown, with nobody, two and four hard computer players at the cycles;
// the load to the first interactive screen, cold and cached; the bytes of the first visit. Each
// match is measured for a few seconds. A figure that cannot be measured is said so, and the
// script then exits 1.
//
//   node scripts/page-report.mjs     (after scripts/build-web.sh and, once,
//                                     npm ci in tests/browser, which holds playwright-core)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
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

// --- A match: its tick rate and the main thread's busy share.
async function Match(browser, base, seating, slowdown) {
  const name = `${seating.name}, ${slowdown}x slowdown`;
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    const query = seating.bots.map((n) => `bot=${n}:hard`).join("&");
    await page.goto(`${base}/?clock=12:00:00${query ? "&" + query : ""}`);
    await Settle(page, 0);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
    await cdp.send("Performance.enable");
    const taskSeconds = async () => (await cdp.send("Performance.getMetrics")).metrics
      .find((m) => m.name === "TaskDuration").value;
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

// --- Run.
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
  try {
    await Loads(browser, base);
  } catch (error) {
    Missing("load and first visit", error.message.split("\n")[0]);
  }
  for (const seating of kSeatings)
    for (const slowdown of kSlowdowns) await Match(browser, base, seating, slowdown);
} finally {
  await browser.close();
  server.close();
}
console.log(`(load average at the end ${os.loadavg().map((l) => l.toFixed(1)).join(" ")})`);
if (missing.length) {
  console.log(`page-report: ${missing.length} figure(s) could not be measured`);
  process.exit(1);
}
