"use strict";
// The replay viewer: a recording opened from a file, dropped on the page or named by
// ?replay=URL plays in the page, on a clock the viewer pauses, steps and speeds up. The program
// enters the recorded keys at their recorded moments, so the replay ends as the session did.
(() => {
  const brimvolt = window.brimvolt;
  const { t } = window.brimvoltText;
  const $ = (id) => document.getElementById(id);
  const kLargestRecording = 256 * 2 ** 20;  // the recordings' size limit on every host
  const kKept = "kept";  // ?replay=kept: the recording the page was last handed

  // Program time for a replay: real time times the speed, standing still while paused. The
  // program sleeps on it one sleep at a time; a step ends the sleep under way.
  function Clock(speed) {
    let base = 0, realBase = performance.now(), paused = false, sleeper = null;
    const now = () => (paused ? base : base + (performance.now() - realBase) * speed);
    const rebase = () => {
      base = now();
      realBase = performance.now();
    };
    const wake = () => {
      const s = sleeper;
      sleeper = null;
      clearTimeout(s.timer);
      s.resolve();
    };
    const schedule = () => {
      if (!sleeper) return;
      clearTimeout(sleeper.timer);
      if (!paused) sleeper.timer = setTimeout(wake, Math.max(0, (sleeper.due - now()) / speed));
    };
    return {
      now,
      sleep: (ms) => new Promise((resolve) => {
        sleeper = { due: now() + ms, resolve, timer: null };
        schedule();
      }),
      get paused() {
        return paused;
      },
      get speed() {
        return speed;
      },
      setSpeed: (value) => {
        rebase();
        speed = value;
        schedule();
      },
      pause: (on) => {
        rebase();
        paused = on;
        schedule();
      },
      step: () => {
        if (!paused || !sleeper) return;
        base = Math.max(base, sleeper.due);
        wake();
      },
    };
  }

  const bar = $("replay-bar");
  const speed = $("replay-speed");
  const pause = $("replay-pause");
  let endWatch = null;

  function ShowPaused() {
    const paused = brimvolt.replayClock && brimvolt.replayClock.paused;
    pause.textContent = paused ? t("play") : t("pause");
    pause.setAttribute("aria-pressed", String(Boolean(paused)));
    $("replay-step").disabled = !paused;
  }

  function Watch(text) {
    brimvolt.startAudio();
    brimvolt.replayClock = Clock(Number(speed.value));
    window.brimvoltTouch.show(false);
    bar.hidden = false;
    $("quick").hidden = true;
    window.brimvoltLayout();
    $("replay-title").textContent = t("replaying");
    ShowPaused();
    brimvolt.start({ replay: text });
    clearInterval(endWatch);
    endWatch = setInterval(() => {
      const module = brimvolt.replayText !== null && brimvolt.running() && brimvolt.module();
      if (module && module._brimvolt_replay_done() && brimvolt.blocked) {
        $("replay-title").textContent = t("replayEnded");
        clearInterval(endWatch);
      }
    }, 250);
  }

  brimvolt.on("replayCut", () => {
    clearInterval(endWatch);
    $("replay-title").textContent = t("replayCut");
  });

  // A live session (Play again, Back to the game) puts the viewer away.
  brimvolt.on("started", (replay) => {
    if (replay || bar.hidden) return;
    clearInterval(endWatch);
    bar.hidden = true;
    $("quick").hidden = false;
    window.brimvoltTouch.show(window.brimvoltTouch.wanted());
  });

  function Leave() {
    const params = new URLSearchParams(location.search);
    if (params.has("replay")) {
      params.delete("replay");
      const query = params.toString();
      history.replaceState(null, "", location.pathname + (query ? "?" + query : ""));
    }
    brimvolt.start();
  }

  // The usual build plays no recordings: the page loads again with the build that does, and
  // takes the recording from the browser's database.
  async function Open(text) {
    if (build === "brimvolt-seats") return Watch(text);
    await brimvolt.keep("watch", text);
    const params = new URLSearchParams(location.search);
    for (const name of ["bot", "pad", "bot-seed"]) params.delete(name);
    params.set("replay", kKept);
    window.brimvoltLeaving = true;  // the session under way is kept as it is
    location.assign(location.pathname + "?" + params.toString().replace(/%3A/gi, ":"));
  }

  async function WatchFile(file) {
    if (!file) return;
    if (file.size > kLargestRecording) {
      window.brimvoltNotice(`${t("badRecording")}${file.name} (${t("tooLarge")})`, 6000);
      return;
    }
    Open(await file.text());
  }

  bar.addEventListener("click", () => brimvolt.startAudio());
  pause.addEventListener("click", () => {
    if (!brimvolt.replayClock) return;
    brimvolt.replayClock.pause(!brimvolt.replayClock.paused);
    ShowPaused();
  });
  $("replay-step").addEventListener("click", () =>
    brimvolt.replayClock && brimvolt.replayClock.step());
  speed.addEventListener("change", () =>
    brimvolt.replayClock && brimvolt.replayClock.setSpeed(Number(speed.value)));
  $("replay-leave").addEventListener("click", Leave);
  // Esc leaves a replay, as in the window.
  document.addEventListener("keydown", (event) => {
    if (event.code === "Escape" && !bar.hidden && brimvolt.replayText !== null) Leave();
  });
  $("open-replay").addEventListener("click", () => $("replay-file").click());
  $("replay-file").addEventListener("change", (event) => {
    WatchFile(event.target.files[0]);
    event.target.value = "";
  });

  // A file dragged over the page may be dropped anywhere on it.
  const hint = $("drop-hint");
  let dragging = 0;
  const hasFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes("Files");
  document.addEventListener("dragenter", (event) => {
    if (!hasFiles(event)) return;
    dragging++;
    hint.hidden = false;
  });
  document.addEventListener("dragleave", () => {
    if (dragging && --dragging === 0) hint.hidden = true;
  });
  document.addEventListener("dragover", (event) => {
    if (hasFiles(event)) event.preventDefault();
  });
  document.addEventListener("drop", (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    dragging = 0;
    hint.hidden = true;
    WatchFile(event.dataTransfer.files[0]);
  });

  // ?replay=URL: the recording at that address, in place of a live session.
  const address = new URLSearchParams(location.search).get("replay");
  if (address) {
    window.brimvoltFirstStart = async () => {
      try {
        if (address === kKept) {
          const text = await brimvolt.kept("watch");
          if (typeof text !== "string") throw new Error(t("gone"));
          return Watch(text);
        }
        const url = new URL(address, location.href);
        if (url.protocol !== "https:" && url.protocol !== "http:") throw new Error(url.protocol);
        const response = await fetch(url);
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        const text = await response.text();
        if (text.length > kLargestRecording) throw new Error(t("tooLarge"));
        Watch(text);
      } catch (error) {
        window.brimvoltNotice(`${t("badRecording")}${address} (${error.message})`);
        brimvolt.start();
      }
    };
  }
  window.brimvoltReplay = { watch: Open, leave: Leave };
})();
