"use strict";
// The page around the screen: the key table, full screen, the sound's volume, the notice while
// the tab is hidden, and the seats panel.
(() => {
  const brimvolt = window.brimvolt;
  const { t, colours } = window.brimvoltText;
  const $ = (id) => document.getElementById(id);
  const play = $("play");

  // --- The keys of each cycle, from the program's key table (keys.js).
  const kSwatches = { 9: "#5555ff", 12: "#ff5555", 14: "#ffff55", 15: "#ffffff" };
  for (const entry of window.brimvoltKeys) {
    const row = $("key-table").tBodies[0].insertRow();
    row.insertCell().textContent = entry.cycle;
    const trail = row.insertCell();
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = kSwatches[entry.colour] || "#aaa";
    const name = document.createElement("span");
    name.className = "colour-name";
    name.textContent = colours[entry.colour] || "";
    trail.append(swatch, name);
    trail.title = name.textContent;
    for (const key of entry.keys) {
      const cell = row.insertCell();
      const kbd = document.createElement("kbd");
      kbd.textContent = key.label;
      cell.append(kbd);
    }
  }

  // --- Full screen: the button, and Alt+Enter as in the window.
  function ToggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (play.requestFullscreen) play.requestFullscreen().catch(() => {});
    $("screen").focus();
  }
  $("fullscreen").addEventListener("click", ToggleFullScreen);
  document.addEventListener("keydown", (event) => {
    if (event.altKey && !event.ctrlKey && event.code === "Enter") {
      event.preventDefault();
      ToggleFullScreen();
    }
  });
  if (!document.fullscreenEnabled) $("fullscreen").hidden = true;

  // --- Mute and volume, kept for the next visit.
  const stored = (name, fallback) => {
    try {
      return localStorage.getItem(name) ?? fallback;
    } catch {
      return fallback;
    }
  };
  const store = (name, value) => {
    try {
      localStorage.setItem(name, value);
    } catch {}
  };
  let muted = stored("brimvolt-muted", "0") === "1";
  const volume = $("volume");
  volume.value = stored("brimvolt-volume", "70");
  function ApplyVolume() {
    brimvolt.volume = muted ? 0 : Number(volume.value) / 100;
    $("mute").setAttribute("aria-pressed", String(muted));
    $("mute-icon").classList.toggle("silent", muted || brimvolt.volume === 0);
    $("mute").querySelector(".label").textContent = muted ? t("unmute") : t("mute");
    store("brimvolt-muted", muted ? "1" : "0");
    store("brimvolt-volume", volume.value);
  }
  $("mute").addEventListener("click", (event) => {
    muted = !muted;
    ApplyVolume();
    if (event.detail > 0) $("screen").focus();  // clicked: the keys go back to the game
  });
  volume.addEventListener("input", () => {
    muted = false;
    ApplyVolume();
  });
  // Once set, the keys go back to the game.
  volume.addEventListener("change", () => $("screen").focus());
  ApplyVolume();

  // --- While the tab is hidden the browser slows its timers, and the game with them.
  const notice = $("notice");
  const title = document.title;
  let noticeTimer = null;
  function Notice(text, ms = 0) {
    clearTimeout(noticeTimer);
    notice.textContent = text;
    notice.hidden = !text;
    if (ms) noticeTimer = setTimeout(() => (notice.hidden = true), ms);
  }
  window.brimvoltNotice = Notice;
  document.addEventListener("visibilitychange", () => {
    if (!brimvolt.running()) return;
    if (document.hidden) {
      Notice(t("hidden"));
      document.title = "⏸ " + title;
    } else {
      Notice(t("wasHidden"), 6000);
      document.title = title;
    }
  });

  // --- The seats: each cycle a person, a pad or a computer player of a level from the program's
  // level table (levels.js); the address keeps them.
  const levels = window.brimvoltLevels;
  const params = new URLSearchParams(location.search);
  const seated = {};
  for (const [name, value] of params) {
    const cycle = Number.parseInt(value, 10);
    if (name === "bot") seated[cycle] = "bot:" + (value.split(":")[1] || levels.usual);
    if (name === "pad") seated[cycle] = "pad:" + (value.split("=")[1] || "1");
  }
  const kChoices = [["person", t("person")], ["pad:1", t("pad") + " 1"], ["pad:2", t("pad") + " 2"],
    ...levels.list.map((l) => ["bot:" + l, `${t("computer")} (${t(l)})`])];
  for (const entry of window.brimvoltKeys) {
    const label = document.createElement("label");
    label.className = "seat-row";
    const name = document.createElement("span");
    name.textContent = `${t("cycle")} ${entry.cycle}`;
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = kSwatches[entry.colour] || "#aaa";
    const select = document.createElement("select");
    select.name = `seat-${entry.cycle}`;
    select.id = `seat-${entry.cycle}`;
    for (const [value, text] of kChoices) select.add(new Option(text, value));
    select.value = seated[entry.cycle] || "person";
    label.append(swatch, name, select);
    $("seat-rows").append(label);
  }
  $("seat-seed").value = params.get("bot-seed") || "";
  // The pads connected, and the cycle each drives (0: none free), as they come and go.
  const pads = window.brimvoltPads;
  const ShowPads = () => ($("pads").textContent = pads.list().map((p) =>
    `${t("pad")} ${p.number} \u2192 ${t("cycle")} ${p.seat || "-"}: ${p.name}`).join("; "));
  if (pads) pads.onChange(ShowPads), ShowPads();

  // The address for the seats chosen: the same page, its other options kept.
  function SeatsAddress() {
    const next = new URLSearchParams();
    for (const [name, value] of params)
      if (!["bot", "pad", "bot-seed", "replay"].includes(name)) next.append(name, value);
    for (const entry of window.brimvoltKeys) {
      const [kind, value] = $(`seat-${entry.cycle}`).value.split(":");
      if (kind === "bot") next.append("bot", `${entry.cycle}:${value}`);
      if (kind === "pad") next.append("pad", `${entry.cycle}=${value}`);
    }
    const seed = $("seat-seed").value.trim();
    if (/^\d+$/.test(seed) && next.has("bot")) next.set("bot-seed", seed);
    // Written by hand, so that a shared link reads as the options do: bot=2:hard, pad=3=1.
    const query = [...next].map(([name, value]) => `${encodeURIComponent(name)}=` +
      encodeURIComponent(value).replace(/%3A/gi, ":").replace(/%3D/gi, "=")).join("&");
    return location.pathname + (query ? "?" + query : "");
  }
  // What lies below the screen is laid out once the screen's first picture is up, so that it
  // does not hold that picture back.
  let revealed = false;
  const Reveal = () => {
    if (revealed) return;
    revealed = true;
    requestAnimationFrame(() => ($("info").hidden = false));
  };
  brimvolt.on("present", Reveal);
  setTimeout(Reveal, 500);

  // --- Rooms on a room server (online.js): host one with these seats, or join one.
  const online = window.brimvoltOnline;
  function Room(event, host) {
    event.preventDefault();
    const server = $("room-server").value.trim() || null;
    const room = $("room-name").value.trim() || null;
    try {
      let page;
      if (host) {
        const choices = window.brimvoltKeys.map((e) => [e.cycle, $(`seat-${e.cycle}`).value]);
        const bots = choices.filter(([, v]) => v.startsWith("bot:"))
          .map(([cycle, v]) => `${cycle}:${v.slice(4)}`);
        const person = choices.find(([, v]) => !v.startsWith("bot:"));
        const made = online.hostRoom({ server, room, seat: person ? person[0] : 1, bots });
        $("room-hint").textContent = t("roomLink") + made.link;
        page = made.page;
      } else {
        if (!room) throw new Error(t("roomNeeded"));
        page = online.joinRoom(online.hostRoom({ server, room }).address);
      }
      window.brimvoltLeaving = true;
      location.assign(page);
    } catch (error) {
      $("room-hint").textContent = error.message;
    }
  }
  if (online) {
    $("room-form").addEventListener("submit", (event) => Room(event, true));
    $("room-join").addEventListener("click", (event) => Room(event, false));
  } else {
    $("room-form").hidden = true;
  }

  $("seat-form").addEventListener("submit", (event) => {
    event.preventDefault();
    // The seats choose the build, so the page starts afresh at the new address.
    window.brimvoltLeaving = true;
    location.assign(SeatsAddress());
  });
})();
