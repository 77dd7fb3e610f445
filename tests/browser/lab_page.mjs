// The network lab's page (tests/suites/50-network-lab.sh): Chromium, headless, in the player's
// network namespace, opens the room's link for a seat, steers its cycle now and then during the
// matches, and when the room's program has ended writes its recording to OUT and prints what it
// went through.
//   node lab_page.mjs URL OUT
import fs from "node:fs";
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

const [url, out] = process.argv.slice(2);
const executablePath = execFileSync("bash", ["-c", "command -v chromium || command -v chromium-browser"],
  { encoding: "utf8" }).trim();
const browser = await chromium.launch({
  executablePath,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
let code = 1;
const said = [];
try {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // What the page said on its way (starting afresh, joining again), for a failure's report.
  const started = Date.now();
  page.on("console", (message) => {
    if (message.type() !== "warning" && message.type() !== "error") return;
    said.push(`${((Date.now() - started) / 1000).toFixed(1)} s: ${message.text()}`);
    if (said.length > 40) said.shift();
  });
  await page.goto(url);
  await page.waitForFunction(() => window.brimvolt && brimvolt.frames > 0, null, { timeout: 30000 });
  // Up, right, up, left: a cycle that snakes up the arena lives a while. Bounded: 150 s at most.
  const keys = ["KeyE", "KeyF", "KeyE", "KeyS"];
  for (let i = 0; i < 300; i++) {
    const state = await page.evaluate(() => ({ ended: brimvolt.exitCode !== null, text: brimvolt.textMode }));
    if (state.ended) break;
    if (!state.text) await page.keyboard.press(keys[i % keys.length]);
    await page.waitForTimeout(500);
  }
  const end = await page.evaluate(() => ({ exitCode: brimvolt.exitCode, restarts: brimvolt.restarts,
    startsOver: brimvolt.startsOver, recording: brimvolt.recording(), said: brimvolt.stdout.slice(-400),
    ahead: (brimvolt.aheadLog || []).at(-1) || null }));
  fs.writeFileSync(out, end.recording);
  delete end.recording;
  code = end.exitCode === 0 && !end.restarts && errors.length === 0 ? 0 : 1;
  if (code === 0) delete end.said;
  console.log(JSON.stringify({ ...end, errors }));
} finally {
  if (code !== 0) for (const line of said) console.log(line);
  await browser.close();
}
process.exit(code);
