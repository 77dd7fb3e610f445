// Minifies the inline scripts of an HTML page in place with esbuild, for the web build.
//   node scripts/minify-html.mjs FILE
import { execFileSync } from "node:child_process";
import fs from "node:fs";

const file = process.argv[2];
const html = fs.readFileSync(file, "utf8").replace(/<script>([\s\S]*?)<\/script>/g, (_, code) => {
  const small = execFileSync("esbuild", ["--minify", "--loader=js", "--log-level=warning"],
    { input: code, encoding: "utf8" });
  return `<script>${small.trim()}</script>`;
});
fs.writeFileSync(file, html.replace(/\n\s+/g, "\n"));
