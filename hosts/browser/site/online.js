// Rooms of brimvolt-server in the page. The address says which: ?join=HOST:PORT/ROOM plays in a
// room (?seat=N takes cycle N, ?name=NAME the name the seat and the ownership belong to),
// ?watch=HOST:PORT/ROOM watches one, and a page the room server itself serves at
// http://HOST:PORT/ROOM joins that room. The program does the rest (online.cpp).
//   brimvoltOnline.room()                  {mode: "join" | "watch", address, seat, name} or null
//   brimvoltOnline.hostRoom(options)       the address of a new room: {server, room, seat, bots}
//   brimvoltOnline.joinRoom(address, {seat, watch})   the page's address in that room
//   brimvoltOnline.roomLink(address)       http://HOST:PORT/ROOM, the link for a friend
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

  function Arguments() {
    const room = Room();
    if (!room) return [];
    const args = [room.mode === "watch" ? "--watch" : "--join", room.address, "--name", room.name];
    if (room.mode === "join" && room.seat) args.push("--seat", room.seat);
    return args;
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
    roomLink(address) {
      const slash = address.indexOf("/");
      const host = address.slice(0, slash);
      const withPort = /\]:\d+$|^[^\]]*:\d+$/.test(host) ? host : `${host}:${kDefaultPort}`;
      return `http://${withPort}${address.slice(slash)}`;
    },
  };
})();
