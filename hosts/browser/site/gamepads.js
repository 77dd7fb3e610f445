// Gamepads in the page, through the browser's Gamepad API. The page only reads the pads, once a
// frame while any is connected, and hands every change to the program, whose pad mapping (the
// window's) turns it into the keys of the cycle the pad drives. window.brimvoltPads tells the
// page which pad drives which cycle:
//   brimvoltPads.list()        [{index, name, number, seat}]: number counts from 1 in the order
//                              the pads came, seat is the cycle it drives (0: none free)
//   brimvoltPads.onChange(fn)  fn() whenever a pad comes or goes, or a new session seats them
"use strict";
window.brimvoltPads = (() => {
  // [button index in the standard layout, the program's PadButton]: A, B, Start, Back, d-pad,
  // and X, Y, the shoulders and the triggers, which are the mapping's other buttons.
  const kButtons = [[0, 0], [1, 1], [9, 2], [8, 3], [12, 4], [13, 5], [14, 6], [15, 7],
    [2, 8], [3, 8], [4, 8], [5, 8], [6, 8], [7, 8]];
  // At the prompts (the delay, the menu) the d-pad, which the mapping leaves idle there, types
  // the digits the answers need, clockwise from up: 1, 2, 3, 4. Start is Enter.
  const kPromptDigits = { 4: "1", 7: "2", 5: "3", 6: "4" };  // Up, Right, Down, Left
  const kStickRange = 32767;

  let program = null;  // the running program's module
  let wake = null;     // wakes a program that waits for a key
  const known = new Map();  // gamepad index -> {name, buttons: [down], axes: [x, y]}
  const listeners = new Set();
  let polling = false;

  function Connected() {
    if (!navigator.getGamepads) return [];
    return [...navigator.getGamepads()].filter((pad) => pad && pad.connected !== false);
  }

  function Fresh(pad) {
    return { name: pad.id, buttons: kButtons.map(() => false), axes: [0, 0] };
  }

  function Changed() {
    for (const listener of listeners) listener();
  }

  function Poll() {
    let changed = false;
    let posted = false;
    const present = new Map(Connected().map((pad) => [pad.index, pad]));
    for (const index of [...known.keys()]) {
      if (present.has(index)) continue;
      known.delete(index);
      if (program) program._brimvolt_pad_disconnected(index);
      changed = true;
    }
    for (const [index, pad] of present) {
      let state = known.get(index);
      if (!state) {
        known.set(index, (state = Fresh(pad)));
        if (program) program._brimvolt_pad_connected(index);
        changed = true;
      }
      if (!program) continue;
      kButtons.forEach(([at, button], i) => {
        const down = Boolean(pad.buttons[at] && pad.buttons[at].pressed);
        if (down === state.buttons[i]) return;
        state.buttons[i] = down;
        if (program._brimvolt_pad_button(index, button, down ? 1 : 0)) posted = true;
        else if (down && kPromptDigits[button] && AtPrompt())
          window.brimvolt.pressCode("Digit" + kPromptDigits[button]);
      });
      for (const axis of [0, 1]) {
        const value = Math.round(Math.max(-1, Math.min(1, pad.axes[axis] || 0)) * kStickRange);
        if (value === state.axes[axis]) continue;
        state.axes[axis] = value;
        if (program._brimvolt_pad_stick(index, axis, value)) posted = true;
      }
    }
    if (posted && wake) wake();
    if (changed) Changed();
    polling = known.size > 0;
    if (polling) requestAnimationFrame(Poll);
  }

  function AtPrompt() {
    const state = window.brimvoltState ? window.brimvoltState() : "";
    return state === "prompt" || state === "menu";
  }

  function StartPolling() {
    if (!polling) Poll();
  }

  addEventListener("gamepadconnected", StartPolling);
  addEventListener("gamepaddisconnected", StartPolling);

  return {
    // The page started a program: the pads connected so far join it, in the order they came.
    started(module, wakeProgram) {
      program = module;
      wake = wakeProgram;
      for (const [index, state] of known) {
        Object.assign(state, { buttons: kButtons.map(() => false), axes: [0, 0] });
        program._brimvolt_pad_connected(index);
      }
      Changed();
      StartPolling();
    },
    list() {
      return [...known].map(([index, state]) => ({
        index,
        name: state.name,
        number: program ? program._brimvolt_pad_number(index) : 0,
        seat: program ? program._brimvolt_pad_seat(index) : 0,
      }));
    },
    onChange(listener) {
      listeners.add(listener);
    },
  };
})();
