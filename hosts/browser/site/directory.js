// The open rooms of the room servers, in the page's panel #open-rooms: the list GET /rooms of the
// page's own server answers (every server's rooms, where the servers share a room directory),
// each a link into the room at its free seat, and "Play now", which joins the first room with a
// free seat or, with none, makes a room. The panel stays hidden where the page has no room server
// (served from elsewhere, or opened as a file). Needs online.js.
"use strict";
(() => {
  const kRefreshMs = 15000;
  const kShown = 20;
  const words = {
    en: { title: "Open rooms", playNow: "Play now", seats: "{n} free", full: "full", none: "No open room: play now makes one.",
      joinAt: "Join {room} at cycle {seat}", unreachable: "The room list cannot be read now." },
    pt: { title: "Salas abertas", playNow: "Jogar agora", seats: "{n} livres", full: "cheia", none: "Nenhuma sala aberta: jogar agora cria uma.",
      joinAt: "Entrar em {room} na moto {seat}", unreachable: "A lista de salas não pode ser lida agora." },
  };
  const language = window.brimvoltText?.language in words ? window.brimvoltText.language : "en";
  const t = (key, values = {}) =>
    String(words[language][key] ?? words.en[key]).replace(/\{(\w+)\}/g, (_, name) => values[name]);

  const panel = document.getElementById("open-rooms");
  const online = window.brimvoltOnline;
  if (!panel || !online || !location.protocol.startsWith("http")) return;
  const list = panel.querySelector("#open-rooms-list");
  const hint = panel.querySelector("#open-rooms-hint");
  const playNow = panel.querySelector("#play-now");
  const kName = /^[A-Za-z0-9_-]{1,32}$/;
  const kServer = /^[A-Za-z0-9.:\[\]-]{1,262}$/;
  let rooms = [];
  let fromThisServer = true;  // a server without a directory lists its own rooms
  panel.querySelector("h2").textContent = t("title");
  playNow.textContent = t("playNow");

  // This page's server as HOST:PORT: rooms made here are made on it (or, behind a proxy, on the
  // server the proxy picks for the room's name).
  const pageServer = () => location.port ? location.host
    : `${location.hostname}:${location.protocol === "https:" ? 443 : 80}`;

  // Where a room is joined: the server the directory names, or this page's own server for its
  // own rooms (which the page reaches already, whatever name the server gives itself).
  const addressOf = (room) => `${fromThisServer ? pageServer() : room.server}/${room.name}`;

  // What the server said, checked: a room with a field out of shape is left out.
  function Rooms(answer) {
    if (!answer || !Array.isArray(answer.rooms)) return [];
    return answer.rooms.filter((room) => room && kName.test(room.name) && kServer.test(room.server) &&
      Number.isInteger(room.seatsFree) && Number.isInteger(room.freeSeat) &&
      room.freeSeat >= 0 && room.freeSeat <= 4);
  }

  function Show() {
    list.replaceChildren();
    for (const room of rooms.slice(0, kShown)) {
      const item = document.createElement("li");
      const open = room.seatsFree > 0 && room.freeSeat > 0;
      const link = document.createElement("a");
      link.textContent = room.name;
      const address = addressOf(room);
      link.href = open ? online.joinRoom(address, { seat: room.freeSeat })
        : online.joinRoom(address, { watch: true });
      if (open) link.title = t("joinAt", { room: room.name, seat: room.freeSeat });
      const seats = document.createElement("span");
      seats.textContent = open ? t("seats", { n: room.seatsFree }) : t("full");
      item.append(link, " ", seats);
      list.append(item);
    }
    hint.textContent = rooms.some((room) => room.seatsFree > 0) ? "" : t("none");
  }

  async function Refresh() {
    try {
      const answer = await fetch(new URL("/rooms", location.href), { cache: "no-store" });
      if (!answer.ok) throw new Error(String(answer.status));
      const listing = await answer.json();
      fromThisServer = listing?.source !== "directory";
      rooms = Rooms(listing);
      panel.hidden = false;
      Show();
    } catch {
      // No room server behind this page: no panel. One that stopped answering: say so.
      if (!panel.hidden) hint.textContent = t("unreachable");
    }
  }

  playNow.addEventListener("click", () => {
    const open = rooms.find((room) => room.seatsFree > 0 && room.freeSeat > 0);
    const page = open ? online.joinRoom(addressOf(open), { seat: open.freeSeat })
      : online.hostRoom({ server: pageServer(), seat: 1 }).page;
    window.brimvoltLeaving = true;
    location.assign(page);
  });
  Refresh();
  setInterval(() => {
    if (document.visibilityState === "visible" && !document.getElementById("info")?.hidden) Refresh();
  }, kRefreshMs);
  window.brimvoltDirectory = { refresh: Refresh, rooms: () => rooms };
})();
