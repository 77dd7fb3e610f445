// Rooms of brimvolt-server in the page. The address says which: ?join=HOST:PORT/ROOM plays in a
// room (?seat=N takes cycle N, ?name=NAME the name the seat and the ownership belong to),
// ?watch=HOST:PORT/ROOM watches one, and a page the room server itself serves at
// http://HOST:PORT/ROOM joins that room. The program does the rest (online.cpp).
//   brimvoltOnline.room()                  {mode: "join" | "watch", address, seat, name} or null
//   brimvoltOnline.hostRoom(options)       the address of a new room: {server, room, seat, bots}
//   brimvoltOnline.joinRoom(address, {seat, watch})   the page's address in that room
//   brimvoltOnline.roomLink(address)       http://HOST:PORT/ROOM, the link for a friend
//   brimvoltOnline.lobbyLine(line)         a welcome, presence, chat or note line the program took
//   brimvoltOnline.lobby()                 what the lobby shows: {seat, owner, presence, chat}
//   brimvoltOnline.aheadFigures(figures)   running ahead of the room: the round trip and the
//                                          rollbacks per second, for the lobby's line
// In a room the page shows its lobby beside the screen: the room's link with a copy button, who
// owns it, who sits on which cycle (the owner's buttons beside them: free a cycle, hand the room
// over, seat or remove a computer player), the spectators, and the chat with the room's notes to
// this page. The seat's token the server gives is kept per tab (sessionStorage), so that a reload
// takes the seat back at once.
"use strict";
window.brimvoltOnline = (() => {
  const kNamePattern = /^[A-Za-z0-9_-]{1,32}$/;
  const kDefaultPort = 8787;
  const params = new URLSearchParams(location.search);

  // The player's name in this tab: kept across reloads, so that a reload gets its seat back.
  function PlayerName() {
    const given = params.get("name");
    if (given) return given;
    try {
      let name = sessionStorage.getItem("brimvolt-name");
      if (!name) {
        name = "player-" + String(Math.floor(Math.random() * 1e6)).padStart(6, "0");
        sessionStorage.setItem("brimvolt-name", name);
      }
      return name;
    } catch {
      return "player-" + String(Math.floor(Math.random() * 1e6)).padStart(6, "0");
    }
  }

  // This page's own server, when it serves the page at a room's address.
  function ThisServer() {
    const port = location.port || (location.protocol === "https:" ? "443" : "80");
    return `${location.hostname}:${port}`;
  }

  function Room() {
    const seat = params.get("seat");
    if (params.has("join")) return { mode: "join", address: params.get("join"), seat, name: PlayerName() };
    if (params.has("watch")) return { mode: "watch", address: params.get("watch"), name: PlayerName() };
    const word = location.pathname.split("/").pop();
    if (kNamePattern.test(word) && word !== "index")
      return { mode: "join", address: `${ThisServer()}/${word}`, seat, name: PlayerName() };
    return null;
  }

  function TokenKey(room) {
    return "brimvolt-token:" + room.address;
  }
  function Stored(key) {
    try {
      return sessionStorage.getItem(key);
    } catch {
      return null;
    }
  }

  function Arguments() {
    const room = Room();
    if (!room) return [];
    const args = [room.mode === "watch" ? "--watch" : "--join", room.address, "--name", room.name];
    if (room.mode === "join" && room.seat) args.push("--seat", room.seat);
    // ?run-ahead=off: a seated page follows the stream only, as a spectator's does.
    if (room.mode === "join" && params.get("run-ahead") === "off") args.push("--run-ahead", "off");
    const token = Stored(TokenKey(room));
    if (room.mode === "join" && token && /^[0-9a-f]{32}$/.test(token)) args.push("--token", token);
    return args;
  }

  // --- The lobby: the lines come checked by the program; they are still only ever text here.
  const lobby = { seat: 0, owner: false, presence: null, chat: [] };
  const t = (key, values) => (window.brimvoltText ? brimvoltText.t(key, values) : key);
  let panel = null;
  // The level the owner chose for each free cycle, kept while the lobby is drawn anew.
  const chosenLevel = {};

  function Panel() {
    if (panel) return panel;
    const room = Room();
    const stage = document.getElementById("play");
    if (!room || !stage) return null;
    panel = document.createElement("aside");
    panel.id = "lobby";
    panel.setAttribute("aria-label", t("lobbyTitle"));
    const title = document.createElement("h2");
    title.textContent = t("lobbyRoom", { room: room.address.slice(room.address.lastIndexOf("/") + 1) });
    const link = document.createElement("input");
    link.id = "lobby-link";
    link.readOnly = true;
    link.value = window.brimvoltOnline.roomLink(room.address);
    link.setAttribute("aria-label", t("lobbyLink"));
    const copy = document.createElement("button");
    copy.id = "lobby-copy";
    copy.type = "button";
    copy.textContent = t("lobbyCopy");
    copy.addEventListener("click", () => {
      link.select();
      const done = () => (copy.textContent = t("lobbyCopied"));
      if (navigator.clipboard) navigator.clipboard.writeText(link.value).then(done, done);
      else done();
    });
    const you = document.createElement("p");
    you.id = "lobby-you";
    const seats = document.createElement("ul");
    seats.id = "lobby-seats";
    // Running ahead of the room: its round trip and rollbacks, once a second (not announced).
    const ahead = document.createElement("p");
    ahead.id = "lobby-ahead";
    ahead.hidden = true;
    const chat = document.createElement("ol");
    chat.id = "lobby-chat";
    chat.setAttribute("aria-live", "polite");
    const form = document.createElement("form");
    form.id = "lobby-say";
    const input = document.createElement("input");
    input.id = "lobby-input";
    input.maxLength = 120;
    input.autocomplete = "off";
    input.setAttribute("aria-label", t("lobbySay"));
    const send = document.createElement("button");
    send.type = "submit";
    send.textContent = t("lobbySend");
    form.append(input, send);
    // Typing here is the chat's, never the game's.
    input.addEventListener("keydown", (event) => event.stopPropagation());
    input.addEventListener("keyup", (event) => event.stopPropagation());
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const text = input.value.replace(/[^\x20-\x7e]/g, "").slice(0, 120);
      if (text.trim() && window.brimvolt && brimvolt.chat && brimvolt.chat(text)) input.value = "";
    });
    panel.append(title, link, copy, you, ahead, seats, chat, form);
    stage.append(panel);
    return panel;
  }

  function Render() {
    if (!Panel()) return;
    const you = document.getElementById("lobby-you");
    you.textContent = (lobby.seat ? t("lobbyYourCycle", { seat: lobby.seat }) : t("lobbyWatching")) +
      (lobby.owner ? " " + t("lobbyYouOwn") : "");
    const seats = document.getElementById("lobby-seats");
    seats.replaceChildren();
    const p = lobby.presence;
    if (p) {
      p.seats.forEach((word, i) => {
        const item = document.createElement("li");
        item.dataset.seat = String(i + 1);
        let who = t("lobbyFree");
        if (word.startsWith("bot:")) who = t("computer") + " (" + t(word.slice(4)) + ")";
        else if (word.endsWith(":away")) who = t("lobbyAway", { name: word.slice(0, -5) });
        else if (word !== "-") who = word;
        item.textContent = `${t("cycle")} ${i + 1}: ${who}` + (word === p.owner ? " \u2605" : "");
        // The owner frees a person's cycle, or hands the room to someone sitting here.
        const person = word !== "-" && !word.startsWith("bot:");
        if (lobby.owner && person) {
          const free = document.createElement("button");
          free.type = "button";
          free.className = "lobby-free";
          free.textContent = t("lobbyFreeSeat");
          free.addEventListener("click", () => brimvolt.chat(`free ${i + 1}`, true));
          item.append(" ", free);
          if (!word.endsWith(":away") && i + 1 !== lobby.seat) {
            const hand = document.createElement("button");
            hand.type = "button";
            hand.className = "lobby-owner";
            hand.textContent = t("lobbyHandOver");
            hand.addEventListener("click", () => brimvolt.chat(`owner ${word}`, true));
            item.append(" ", hand);
          }
        }
        // The owner seats a computer player on a free cycle, of a level the program knows, or
        // removes one; it plays from the next match on.
        if (lobby.owner && word === "-") item.append(" ", ...SeatBotControls(i + 1));
        if (lobby.owner && word.startsWith("bot:")) {
          const remove = document.createElement("button");
          remove.type = "button";
          remove.className = "lobby-unbot";
          remove.textContent = t("lobbyRemoveBot");
          remove.setAttribute("aria-label", t("lobbyRemoveBotOf", { seat: i + 1 }));
          remove.addEventListener("click", () => brimvolt.chat(`bot ${i + 1} off`, true));
          item.append(" ", remove);
        }
        seats.append(item);
      });
      const watching = document.createElement("li");
      watching.textContent = t("lobbySpectators", { count: p.spectators }) +
        (p.owner !== "-" ? " \u00b7 " + t("lobbyOwner", { name: p.owner }) : "");
      seats.append(watching);
    }
    const chat = document.getElementById("lobby-chat");
    chat.replaceChildren(...lobby.chat.map(([name, text]) => {
      const item = document.createElement("li");
      const who = document.createElement("b");
      // A note of the room's to this page has no name (a name has no space).
      who.textContent = (name || t("lobbyNote")) + ": ";
      if (!name) item.className = "lobby-note";
      item.append(who, document.createTextNode(text));
      return item;
    }));
  }

  // A level to choose and a button that seats a computer player of it on cycle `seat`.
  function SeatBotControls(seat) {
    const levels = window.brimvoltLevels ||
      { usual: "normal", list: ["random", "easy", "normal", "hard"] };
    const level = document.createElement("select");
    level.className = "lobby-bot-level";
    level.setAttribute("aria-label", t("lobbyBotLevel", { seat }));
    for (const name of levels.list) level.append(new Option(t(name), name));
    level.value = levels.list.includes(chosenLevel[seat]) ? chosenLevel[seat] : levels.usual;
    level.addEventListener("change", () => (chosenLevel[seat] = level.value));
    const add = document.createElement("button");
    add.type = "button";
    add.className = "lobby-bot";
    add.textContent = t("lobbySeatBot");
    add.setAttribute("aria-label", t("lobbySeatBotOn", { seat }));
    add.addEventListener("click", () => brimvolt.chat(`bot ${seat} ${level.value}`, true));
    return [level, " ", add];
  }

  function LobbyLine(line) {
    const words = line.split(" ");
    const room = Room();
    if (words[0] === "welcome" && room) {
      lobby.seat = words[4].startsWith("seat:") ? Number(words[4].slice(5)) : 0;
      lobby.owner = words[5] === "owner";
      try {
        if (words[6]) sessionStorage.setItem(TokenKey(room), words[6]);
      } catch {
        // A page without storage keeps its seat until it is closed.
      }
    } else if (words[0] === "presence" && words.length === 7) {
      lobby.presence = { owner: words[1], spectators: Number(words[2]), seats: words.slice(3) };
      // Names need not be unique: the welcome's seat is ours while the lobby shows our name there.
      const name = room ? room.name : "";
      if (lobby.seat && lobby.presence.seats[lobby.seat - 1] !== name) lobby.seat = 0;
      lobby.owner = words[1] === name;
    } else if (words[0] === "chat") {
      lobby.chat.push([words[1], words.slice(2).join(" ")]);
      if (lobby.chat.length > 20) lobby.chat.shift();
    } else if (words[0] === "note") {
      lobby.chat.push(["", words.slice(1).join(" ")]);
      if (lobby.chat.length > 20) lobby.chat.shift();
    }
    Render();
    window.dispatchEvent(new Event("brimvolt-lobby"));  // the words under the screen follow it
  }

  function AheadFigures(figures) {
    if (!Panel()) return;
    const line = document.getElementById("lobby-ahead");
    const number = (value, digits) => value.toLocaleString(document.documentElement.lang || "en",
      { minimumFractionDigits: digits, maximumFractionDigits: digits });
    line.hidden = !(figures.roundTripMs > 0);
    line.textContent = line.hidden ? "" : t("lobbyAhead",
      { trip: number(figures.roundTripMs, 0), rate: number(figures.rollbacksPerSecond, 1) });
  }

  function Address(server, room) {
    const where = server || (location.protocol.startsWith("http") && !location.port
      ? `${location.hostname}:${kDefaultPort}` : location.host);
    return `${where}/${room}`;
  }

  function PageIn(address, { seat = null, watch = false, bots = [] } = {}) {
    const url = new URL(location.pathname.replace(/[^/]*$/, ""), location.href);
    url.searchParams.set(watch ? "watch" : "join", address);
    if (seat && !watch) url.searchParams.set("seat", String(seat));
    for (const bot of bots) url.searchParams.append("bot", bot);
    return url.href;
  }

  return {
    room: Room,
    arguments: Arguments,
    // A new room on `server` (HOST:PORT, by default this page's host on the room server's
    // port), named `room` (by default a random one), this page on `seat`, with computer players
    // ("3:hard"...) that the server seats when this page makes the room.
    hostRoom({ server = null, room = null, seat = 1, bots = [] } = {}) {
      const name = room || "room-" + Math.random().toString(36).slice(2, 10);
      if (!kNamePattern.test(name)) throw new Error("a room's name is 1 to 32 of A-Z a-z 0-9 _ -");
      const address = Address(server, name);
      return { address, page: PageIn(address, { seat, bots }), link: this.roomLink(address) };
    },
    joinRoom: (address, options = {}) => PageIn(address, options),
    lobbyLine: LobbyLine,
    lobby: () => lobby,
    aheadFigures: AheadFigures,
    roomLink(address) {
      const slash = address.indexOf("/");
      const host = address.slice(0, slash);
      const withPort = /\]:\d+$|^[^\]]*:\d+$/.test(host) ? host : `${host}:${kDefaultPort}`;
      return `http://${withPort}${address.slice(slash)}`;
    },
  };
})();
