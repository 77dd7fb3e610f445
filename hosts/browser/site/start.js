"use strict";
// The way in, around the program: the start view over the screen (the game's picture, Play, the
// computer, online, the keys), the loading bar, the words under the screen for what the program
// is showing, and the way out of the game for the keyboard (Alt+Up to the page's bar).
(() => {
  const brimvolt = window.brimvolt;
  const { t } = window.brimvoltText;
  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const start = $("start");
  const quick = $("quick");
  const choices = $("delay-choices");
  const play = $("play");
  const kSwatches = { 9: "#5555ff", 12: "#ff5555", 14: "#ffff55", 15: "#ffffff" };
  const kStateWaitMs = 100;  // the screen's kind is read at most this often

  // --- What the program shows: loading, prompt (the delay), menu, match, outcome, end, replay.
  let seenGraphics = false;
  let state = "loading";
  function ReadState() {
    if (brimvolt.replayText !== null) return "replay";
    if (brimvolt.exitCode !== null) return "end";
    const module = brimvolt.module();
    if (!module || !brimvolt.running()) return "loading";
    const kind = module._brimvolt_screen_kind();
    if (kind !== 0) seenGraphics = true;
    if (kind === 0) return seenGraphics ? "end" : "prompt";  // the farewell is on the text console
    return ["prompt", "match", "outcome", "menu"][kind];
  }

  const touch = () => play.classList.contains("touch");
  // A page control has the keys: the game does not get them until its screen has the focus.
  function AwayFromGame() {
    const focused = document.activeElement;
    return focused && focused !== canvas && focused !== document.body && focused.id !== "start-play";
  }

  // In a room only its owner answers the prompts: a guest is told who does, not how.
  function GuestOf() {
    const online = window.brimvoltOnline;
    const lobby = online && online.room() && online.lobby();
    if (!lobby || !lobby.presence || lobby.owner) return null;
    return { owner: lobby.presence.owner, watching: lobby.seat === 0 };
  }

  function Words() {
    const away = !touch() && AwayFromGame() && ["prompt", "menu", "match", "outcome"].includes(state);
    const guest = ["prompt", "menu", "outcome"].includes(state) ? GuestOf() : null;
    const owner = guest ? guest.owner : null;
    const key = away ? "quickFocus"
      : guest ? (owner === "-" ? "quickGuestNoOwner"
        : guest.watching ? "quickWatchingRoom" : "quickGuest")
      : state === "prompt" && touch() ? "quickPromptTouch"
      : state === "end" && brimvolt.running() ? "quickFarewell"  // the farewell waits for a key
      : { loading: "quickLoading", prompt: "quickPrompt", menu: "quickMenu", match: "quickMatch",
          outcome: "quickOutcome", end: "quickEnd" }[state];
    const shown = key + (owner !== null ? ":" + owner : "");
    if (key && quick.dataset.shown !== shown) {
      quick.dataset.i18n = key;
      quick.dataset.shown = shown;
      quick.textContent = t(key, { name: owner });
    }
    // The delay's usual answers, on a touch screen, until something is typed at the prompt.
    choices.hidden = !(state === "prompt" && touch() && brimvolt.keys.length === 0 && owner === null);
  }

  function Update() {
    const next = ReadState();
    if (next !== state) {
      state = next;
      document.body.dataset.state = state;
      if (state !== "prompt" && state !== "loading") HideStart();
      if (state !== "loading") $("loading").hidden = true;
    }
    Words();
  }
  let waiting = null;
  function UpdateSoon() {
    if (waiting) return;
    waiting = setTimeout(() => {
      waiting = null;
      Update();
    }, kStateWaitMs);
  }
  brimvolt.on("present", UpdateSoon);
  window.addEventListener("brimvolt-lobby", UpdateSoon);
  brimvolt.on("keyEntered", (entry) => {
    if (!entry.bySeat) HideStart();  // a player typing at the game has found the way in
    UpdateSoon();
  });
  brimvolt.on("exited", Update);
  brimvolt.on("started", (replay) => {
    seenGraphics = false;
    if (replay) HideStart();
    UpdateSoon();
  });
  document.addEventListener("focusin", Words);
  document.addEventListener("focusout", () => setTimeout(Words));
  // Read afresh when asked (a pad's press at the prompt, a test).
  window.brimvoltState = () => {
    Update();
    return state;
  };
  document.body.dataset.state = state;

  // --- Loading: bytes of the program in against its size, from the first byte.
  const progress = $("load-progress");
  (function ShowProgress() {
    if (state !== "loading" || brimvoltLoading.failure()) {
      $("loading").hidden = true;
      return;
    }
    const { received, total } = brimvoltLoading.progress();
    if (total > 0) {
      progress.max = total;
      progress.value = Math.min(received, total);
    }
    requestAnimationFrame(ShowProgress);
  })();

  // --- The start view: shown on arrival, until the player plays (or types at the game).
  for (const entry of window.brimvoltKeys) {
    const item = document.createElement("li");
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = kSwatches[entry.colour] || "#aaa";
    const name = document.createElement("span");
    name.textContent = t("cycleControls", { n: entry.cycle });
    item.append(swatch, name);
    for (const key of entry.keys.slice(0, 4)) {
      const kbd = document.createElement("kbd");
      kbd.textContent = key.label;
      item.append(" ", kbd);
    }
    $("start-keys").append(item);
  }

  const params = new URLSearchParams(location.search);
  const kPlayingOn = "brimvolt-playing-on";  // set as the page goes to an address of its own
  let cameFromHere = false;
  try {
    cameFromHere = sessionStorage.getItem(kPlayingOn) === "1";
    sessionStorage.removeItem(kPlayingOn);
  } catch {}
  const inRoom = ["join", "watch", "replay"].some((name) => params.has(name)) ||
    (window.brimvoltOnline && brimvoltOnline.arguments().length > 0);
  start.hidden = cameFromHere || inRoom;
  if (!start.hidden) document.body.classList.add("starting");

  function HideStart() {
    if (start.hidden) return;
    const hadFocus = start.contains(document.activeElement);
    start.hidden = true;
    document.body.classList.remove("starting");
    if (hadFocus) canvas.focus({ preventScroll: true });
  }
  window.brimvoltStart = { hide: HideStart, shown: () => !start.hidden };

  function Play() {
    brimvolt.startAudio();
    HideStart();
    canvas.focus({ preventScroll: true });
    Words();
  }
  $("start-play").addEventListener("click", Play);
  // The picture around the card plays too: it is the screen the player wants.
  start.addEventListener("click", (event) => {
    if (event.target === start || event.target.tagName === "IMG") Play();
  });
  // The computer on cycle 2 (the seats panel then says so), at the address that seats it.
  $("start-bot").addEventListener("click", () => {
    const seat = $("seat-2");
    if (!seat) return;
    if (!seat.value.startsWith("bot:")) seat.value = "bot:normal";
    try {
      sessionStorage.setItem(kPlayingOn, "1");
    } catch {}
    $("seat-form").requestSubmit();
  });
  $("start-online").addEventListener("click", () => {
    HideStart();
    $("info").hidden = false;
    const name = $("room-name");
    $("room-form").scrollIntoView({ behavior: "smooth", block: "center" });
    name.focus({ preventScroll: true });
  });
  // Before the program is in, Play still takes the focus: what is typed waits for it.
  if (!start.hidden) $("start-play").focus({ preventScroll: true });

  // --- The seats panel warns of hard computer players on a device with few cores: each one
  // looks ahead every tick, and more than two of them can hold a slow device's game back.
  const kSlowDeviceCores = 4;
  function WarnSlow() {
    const hard = [...document.querySelectorAll("#seat-rows select")]
      .filter((select) => select.value === "bot:hard").length;
    $("slow-device").hidden = !(hard > 2 && (navigator.hardwareConcurrency || 1) <= kSlowDeviceCores);
  }
  $("seat-form").addEventListener("change", WarnSlow);
  WarnSlow();

  // --- The delay's usual answers on a touch screen.
  choices.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-delay]");
    if (!button) return;
    for (const digit of button.dataset.delay) brimvolt.pressCode("Digit" + digit);
    brimvolt.pressCode("Enter");
  });

  // --- The way out for the keyboard: Alt+Up, which the program never reads, goes to the bar.
  // The screen then leaves the Tab order (where every Tab would be the game's again), so that Tab
  // goes on through all the page's controls; Back to the game, or a click on the screen, returns.
  document.addEventListener("keydown", (event) => {
    if (!event.altKey || event.ctrlKey || event.metaKey || event.code !== "ArrowUp") return;
    const first = [...document.querySelectorAll("#tools button, #tools input")]
      .find((element) => !element.hidden && element.offsetParent !== null);
    if (!first) return;
    event.preventDefault();
    canvas.tabIndex = -1;
    first.focus();
  });
  canvas.addEventListener("focus", () => {
    canvas.tabIndex = 0;
    Words();
  });
  $("to-game").addEventListener("click", () => {
    HideStart();
    canvas.focus();
  });
})();
