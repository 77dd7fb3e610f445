// Keeps the site for offline play: everything it loads is cached when the page is first opened,
// and served from the cache afterwards. The cache is named for the build, so a new build's
// files replace the old ones on the next visit.
"use strict";
const kCache = "brimvolt-@VERSION@";
const kFiles = ["./", "index.html", "brimvolt.js", "brimvolt.wasm"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(
    caches.open(kCache).then((cache) =>
      cache.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request))));
});
