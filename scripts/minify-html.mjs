// Writes the web page for the site: its inline scripts minified with esbuild, its style sheet
// inlined (a linked one would hold up the scripts until it loaded).
//   node scripts/minify-html.mjs PAGE.html STYLE.css OUT.html
import { execFileSync } from "node:child_process";
import fs from "node:fs";

const [page, style, out] = process.argv.slice(2);
const css = fs.readFileSync(style, "utf8").trim();
const html = fs.readFileSync(page, "utf8")
  .replace(/<script>([\s\S]*?)<\/script>/g, (_, code) => {
    const small = execFileSync("esbuild", ["--minify", "--loader=js", "--log-level=warning"],
      { input: code, encoding: "utf8" });
    return `<script>${small.trim()}</script>`;
  })
  .replace(/\n\s+/g, "\n")
  .replace('<link rel="stylesheet" href="page.css">', () => `<style>${css}</style>`);
fs.writeFileSync(out, html);
