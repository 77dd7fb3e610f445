// Keeps the site for offline play: the page and the program are cached when the page is first
// opened, and served from the cache afterwards. The cache is named for the build, so a new build's
// files replace the old ones on the next visit.
"use strict";
const kCache = "brimvolt-@VERSION@";
const kFiles = ["./", "index.html", "brimvolt.js", "brimvolt.wasm", "page.js"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// What the page loads on demand (the build with the computer players) joins the cache when first
// fetched.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(kCache).then((cache) =>
      cache.match(request, { ignoreSearch: true }).then((hit) =>
        hit || fetch(request).then((response) => {
          if (response.ok) cache.put(request, response.clone());
          return response;
        }))));
});
