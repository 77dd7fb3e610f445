// Finishes a built web site in place: writes its service worker with the site's one version (a
// digest of every file's name and contents) and the list of files it caches, then puts a gzip
// and a brotli copy beside each file, for servers that send them precompressed.
//
//   node scripts/finish-site.mjs SITE_DIR SW_TEMPLATE
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [site, template] = process.argv.slice(2);
if (!site || !template) {
  console.error("usage: node scripts/finish-site.mjs SITE_DIR SW_TEMPLATE");
  process.exit(2);
}

const compressed = /\.(gz|br)$/;
for (const name of fs.readdirSync(site))
  if (compressed.test(name)) fs.rmSync(path.join(site, name));
const files = fs.readdirSync(site)
  .filter((name) => name !== "sw.js" && fs.statSync(path.join(site, name)).isFile())
  .sort();

const digest = crypto.createHash("sha256");
for (const name of files) {
  digest.update(name + "\0");
  digest.update(fs.readFileSync(path.join(site, name)));
}
const version = digest.digest("hex").slice(0, 16);
// Each file with the digest of its contents, by which the worker knows a copy the page has
// already fetched for this very version.
const sha256 = (name) => crypto.createHash("sha256").update(fs.readFileSync(path.join(site, name)))
  .digest("hex");
const worker = fs.readFileSync(template, "utf8")
  .replaceAll("@VERSION@", version)
  .replace("...@FILES@", files.map((name) => `${JSON.stringify(name)}: "${sha256(name)}"`).join(", "));
fs.writeFileSync(path.join(site, "sw.js"), worker);

for (const name of [...files, "sw.js"]) {
  const file = path.join(site, name);
  const bytes = fs.readFileSync(file);
  fs.writeFileSync(file + ".gz", zlib.gzipSync(bytes, { level: 9 }));
  fs.writeFileSync(file + ".br", zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }));
}
console.log(`Site version ${version}: ${files.length} files and the service worker, each with ` +
  "gzip and brotli copies");
