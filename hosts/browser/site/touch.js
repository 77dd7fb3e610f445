"use strict";
// On a touch screen, on-screen keys: a number pad with Enter and Backspace while the program waits
// at a prompt, and a direction pad with fast and slow for each of the first two cycles a person
// steers while it runs. Every one presses the same key a keyboard would.
(() => {
  const brimvolt = window.brimvolt;
  const { t } = window.brimvoltText;
  const play = document.getElementById("play");
  const touch = document.getElementById("touch");
  const kColours = { 9: "#5555ff", 12: "#ff5555", 14: "#ffff55", 15: "#ffffff" };

  // A real button with an accessible name that presses `press` on the first touch (no delay
  // for a tap) or on a click from a keyboard or an assistive tool.
  function Button(name, label, press, className = "") {
    const button = document.createElement("button");
    button.type = "button";
    button.className = className;
    button.setAttribute("aria-label", name);
    button.textContent = label;
    let pressedByPointer = false;
    button.addEventListener("pointerdown", (event) => {
      event.preventDefault();  // no focus, no text selection, no scrolling
      pressedByPointer = true;
      press();
    });
    button.addEventListener("click", () => {
      if (!pressedByPointer) press();
      pressedByPointer = false;
    });
    button.addEventListener("contextmenu", (event) => event.preventDefault());
    return button;
  }

  function NumberPad() {
    const group = document.createElement("div");
    group.id = "numpad";
    group.className = "touch-group";
    group.setAttribute("role", "group");
    group.setAttribute("aria-label", t("numberPad"));
    for (const digit of ["1", "2", "3", "4", "5", "6", "7", "8", "9"])
      group.append(Button(digit, digit, () => brimvolt.pressCode("Digit" + digit)));
    group.append(Button(t("backspace"), "⌫", () => brimvolt.pressCode("Backspace"), "wide"));
    group.append(Button("0", "0", () => brimvolt.pressCode("Digit0")));
    group.append(Button(t("enter"), "⏎", () => brimvolt.pressCode("Enter"), "enter"));
    return group;
  }

  // The direction pad of one cycle, from the key table (Up Down Left Right Fast Slow).
  function DirectionPad(entry, slot) {
    const group = document.createElement("div");
    group.className = `touch-group dpad slot-${slot}`;
    group.setAttribute("role", "group");
    group.setAttribute("aria-label", t("cycleControls", { n: entry.cycle }));
    group.style.setProperty("--cycle", kColours[entry.colour] || "#aaa");
    const title = document.createElement("p");
    title.className = "dpad-title";
    title.setAttribute("aria-hidden", "true");
    title.textContent = t("cycleControls", { n: entry.cycle });
    group.append(title);
    const [up, down, left, right, fast, slow] = entry.keys;
    const key = (k) => () => brimvolt.press(k.scan, k.grey);
    const names = ["Up", "Down", "Left", "Right", "Fast", "Slow"];
    const label = (i) =>
      window.brimvoltText.language === "en" ? names[i] : t(names[i].toLowerCase());
    group.append(
      Button(label(0), "▲", key(up), "up"), Button(label(3), "▶", key(right), "right"),
      Button(label(1), "▼", key(down), "down"), Button(label(2), "◀", key(left), "left"),
      Button(label(4), t("fast"), key(fast), "fast"),
      Button(label(5), t("slow"), key(slow), "slow"));
    return group;
  }

  // The cycles a person steers: those the address seats no computer player or pad at.
  function PersonCycles() {
    const taken = new Set();
    const params = new URLSearchParams(location.search);
    for (const [name, value] of params)
      if (name === "bot" || name === "pad") taken.add(Number.parseInt(value, 10));
    return window.brimvoltKeys.filter((entry) => !taken.has(entry.cycle)).slice(0, 2);
  }

  // A press that slides off its button still never scrolls the page.
  touch.addEventListener("touchmove", (event) => event.preventDefault(), { passive: false });

  function Build() {
    touch.replaceChildren(NumberPad(), ...PersonCycles().map((e, i) => DirectionPad(e, i + 1)));
  }

  // The number pad while the program waits at a prompt, the cycles' pads while it runs; a
  // moment's grace either way, so that the controls do not flicker between keys.
  let since = 0, last = null;
  function Follow() {
    const prompting = !brimvolt.running() || brimvolt.blocked;
    if (prompting !== last) {
      last = prompting;
      since = performance.now();
    } else if (performance.now() - since > 150 &&
        play.classList.contains("prompting") !== prompting) {
      play.classList.toggle("prompting", prompting);
    }
  }

  let timer = null;
  function Show(on) {
    play.classList.toggle("touch", on);
    touch.hidden = !on;
    if (on && !touch.firstChild) Build();
    clearInterval(timer);
    timer = on ? setInterval(Follow, 50) : null;
    play.classList.add("prompting");
    window.brimvoltLayout();
  }

  // A touch screen as the main pointer: a phone or a tablet, not a laptop that also has one.
  const coarse = matchMedia("(pointer: coarse)");
  const wanted = () => coarse.matches;
  Show(wanted());
  coarse.addEventListener("change", () => brimvolt.replayText === null && Show(wanted()));
  window.brimvoltTouch = { show: Show, wanted };
})();
