// Keeps the site for offline play. The whole site is one version: the page and both builds of
// the program (with and without the computer players) are cached together when a version is
// installed, fetched past the browser's HTTP cache, so that a new page never runs an old program
// nor an old page a new one. The build writes the version and the file list in (@VERSION@,
// @FILES@).
"use strict";
const kVersion = "@VERSION@";
const kFiles = ["./", ...@FILES@];
// Caches are the origin's, shared with whatever else it serves: ours carry this scope in their
// name, and only ours are ever deleted.
const kOwnPrefix = "brimvolt " + self.registration.scope + " ";
const kCache = kOwnPrefix + kVersion;
// What this worker's earlier releases named their caches: one per origin.
const kEarlierName = /^brimvolt-[0-9a-f]{16}$/;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Fetched afresh: whatever the HTTP cache still holds may be the previous version's.
    await cache.addAll(kFiles.map((file) => new Request(file, { cache: "reload" })));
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
