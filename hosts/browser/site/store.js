"use strict";
// The session's recording kept as it goes, in the browser's own database, so that a reload or a
// closed tab does not lose it: the next visit offers the last session's recording. A reload or
// close during a session asks first.
(() => {
  const brimvolt = window.brimvolt;
  const $ = (id) => document.getElementById(id);
  const kSaveAfterMs = 1000;  // keys come in bursts: one write a second at most
  let database = null;
  let saveTimer = null;
  let live = false;  // a live session (not a replay) with keys in it is under way

  function Open() {
    if (database || !window.indexedDB) return database;
    database = new Promise((resolve) => {
      const request = indexedDB.open("brimvolt", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("sessions");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    });
    return database;
  }

  async function Put(key, value) {
    const db = await Open();
    if (!db) return;
    await new Promise((resolve) => {
      const transaction = db.transaction("sessions", "readwrite");
      transaction.objectStore("sessions").put(value, key);
      transaction.oncomplete = transaction.onerror = transaction.onabort = resolve;
    });
  }

  async function Get(key) {
    const db = await Open();
    if (!db) return undefined;
    return new Promise((resolve) => {
      const request = db.transaction("sessions").objectStore("sessions").get(key);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(undefined);
    });
  }

  // The session goes under "current"; the next visit offers it.
  function Save() {
    clearTimeout(saveTimer);
    saveTimer = null;
    const ended = brimvolt.exitCode !== null;
    const session = brimvolt.recording();
    if (!session) return Promise.resolve();
    // Until the session ends, what is kept ends in a cut: keys after it may have been lost.
    const text = ended || session.endsWith("cut\n") ? session : session + "cut\n";
    const record = { text, savedAt: Date.now(), ended };
    brimvolt.savedRecording = record;
    return Put("current", record);
  }
  brimvolt.saveRecording = Save;
  // For the replay viewer: a recording handed to the page's next load.
  brimvolt.keep = (key, value) => Put(key, value);
  brimvolt.kept = (key) => Get(key);

  brimvolt.on("started", (replay) => {
    live = !replay;
  });
  brimvolt.on("keyEntered", () => {
    if (!live) return;
    if (!saveTimer) saveTimer = setTimeout(Save, kSaveAfterMs);
  });
  brimvolt.on("exited", () => {
    if (live && brimvolt.keys.length) Save();
    live = false;
  });
  // A hidden page may be closed without another word: keep what there is now.
  document.addEventListener("visibilitychange", () => {
    if (document.hidden && saveTimer) Save();
  });
  addEventListener("pagehide", () => {
    if (saveTimer) Save();
  });
  addEventListener("beforeunload", (event) => {
    if (!live || !brimvolt.running() || !brimvolt.keys.length || window.brimvoltLeaving) return;
    if (saveTimer) Save();
    event.preventDefault();
    event.returnValue = "";
  });

  // The last session's recording, offered once, and only if it did not reach its end: a session
  // that ended has nothing the player could have lost.
  function Offer(record) {
    const bar = $("last-session");
    const link = $("last-download");
    link.href = URL.createObjectURL(new Blob([record.text], { type: "text/plain" }));
    $("last-watch").onclick = () => {
      bar.hidden = true;
      window.brimvoltReplay.watch(record.text);
    };
    $("last-dismiss").onclick = () => (bar.hidden = true);
    bar.hidden = false;
    Put("current", { ...record, offered: true });
  }
  Get("current").then((record) => {
    if (!record || !record.text || record.ended || record.offered) return;
    if (!new URLSearchParams(location.search).has("replay")) Offer(record);
  });
})();
