// Keeps the site for offline play. The whole site is one version: the page and both builds of
// the program (with and without the computer players) are cached together when a version is
// installed, so that a new page never runs an old program nor an old page a new one. A file the
// page has just fetched is taken from the browser's HTTP cache when its contents are this
// version's (by their digest), so that a first visit downloads each file once; any other is
// fetched afresh. The build writes the version and the files with their digests in (@VERSION@,
// @FILES@).
"use strict";
const kVersion = "@VERSION@";
const kFiles = { "./": null, ...@FILES@ };
// Caches are the origin's, shared with whatever else it serves: ours carry this scope in their
// name, and only ours are ever deleted.
const kOwnPrefix = "brimvolt " + self.registration.scope + " ";
const kCache = kOwnPrefix + kVersion;
// What this worker's earlier releases named their caches: one per origin.
const kEarlierName = /^brimvolt-[0-9a-f]{16}$/;

async function Digest(response) {
  const bytes = new Uint8Array(await crypto.subtle.digest("SHA-256", await response.arrayBuffer()));
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

// The file as this version has it: the HTTP cache's copy if its digest is the one expected,
// else fetched past that cache (which may hold the previous version's).
async function Fetched(file, digest) {
  if (digest) {
    try {
      const kept = await fetch(file, { cache: "only-if-cached", mode: "same-origin" });
      if (kept.ok && (await Digest(kept.clone())) === digest) return kept;
    } catch {}
  }
  const fresh = await fetch(new Request(file, { cache: "reload" }));
  if (!fresh.ok) throw new Error(`${file}: ${fresh.status}`);
  return fresh;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    const responses = await Promise.all(Object.entries(kFiles).map(([file, digest]) =>
      Fetched(file, digest)));
    await Promise.all(Object.keys(kFiles).map((file, i) => cache.put(file, responses[i])));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    const older = names.filter((name) =>
      name !== kCache && (name.startsWith(kOwnPrefix) || kEarlierName.test(name)));
    await Promise.all(older.map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const hit = await cache.match(request, { ignoreSearch: true });
    if (hit) return hit;
    try {
      return await fetch(request);
    } catch (error) {
      // Offline, any address of the site (a room's, say) opens the page.
      if (request.mode === "navigate") return (await cache.match("./")) || Promise.reject(error);
      throw error;
    }
  })());
});

// The page asks which version serves it.
self.addEventListener("message", (event) => {
  if (event.data === "version" && event.ports[0]) event.ports[0].postMessage(kVersion);
});
