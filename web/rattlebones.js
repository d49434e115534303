// The browser's side of a call: an 80 x 25 terminal in the game's sixteen
// colours, joined to the door through websockify, which serves this page and
// carries the caller's bytes to the raw game service behind it.
(function () {
  "use strict";

  // The PC's text colours, in ANSI order (the door sends bold for the bright half).
  const pcColours = {
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55",
    brightYellow: "#ffff55", brightBlue: "#5555ff", brightMagenta: "#ff55ff",
    brightCyan: "#55ffff", brightWhite: "#ffffff",
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
  };

  const status = document.getElementById("status");
  const again = document.getElementById("again");
  const keys = document.getElementById("keys");
  const stage = document.getElementById("stage");
  const fit = document.getElementById("fit");
  const table = document.getElementById("table");
  const say = (text) => { status.textContent = text; };

  const term = new Terminal({
    cols: 80,
    rows: 25,
    fontFamily: '"RB Terminal", "DejaVu Sans Mono", monospace',
    fontSize: 18,
    lineHeight: 1.0,
    letterSpacing: 0,
    theme: pcColours,
    drawBoldTextInBrightColors: true,
    cursorBlink: true,
    scrollback: 0,
    convertEol: false,
  });
  // Tests and curious sysops read the screen from here.
  window.rbTerminal = term;

  // A phone has no keys for the game: the bar's buttons send them.
  const touch = (window.matchMedia && matchMedia("(pointer: coarse)").matches) ||
                navigator.maxTouchPoints > 0 ||
                new URLSearchParams(location.search).has("keys");
  keys.hidden = !touch;

  // The whole 80 x 25 screen fits the room the page leaves it. The font is
  // set to the largest whole size that fits, so the glyphs stay sharp, and a
  // scale takes up the last fraction; on every resize or turn it fits again.
  let fitting = 0;
  function refit() {
    if (!term.element) return;  // not open yet: the start fits it
    const w = table.offsetWidth, h = table.offsetHeight;
    const room = stage.getBoundingClientRect();
    if (!w || !h || room.width <= 0 || room.height <= 0) return;
    const scale = Math.min(room.width / w, room.height / h);
    const font = term.options.fontSize;
    const wanted = Math.max(4, Math.min(96, Math.floor(font * scale)));
    if (wanted !== font && fitting < 4) {
      ++fitting;
      term.options.fontSize = wanted;
      requestAnimationFrame(refit);
      return;
    }
    fitting = 0;
    table.style.transform = "scale(" + scale + ")";
    fit.style.width = Math.floor(w * scale) + "px";
    fit.style.height = Math.floor(h * scale) + "px";
  }
  const refitSoon = () => requestAnimationFrame(refit);
  window.addEventListener("resize", refitSoon);
  window.addEventListener("orientationchange", refitSoon);
  if (window.visualViewport) visualViewport.addEventListener("resize", refitSoon);

  function socketUrl() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const path = new URLSearchParams(location.search).get("path") || "websockify";
    return scheme + "//" + location.host + "/" + path.replace(/^\//, "");
  }

  let socket = null;
  const utf8 = new TextEncoder();
  const send = (bytes) => {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(bytes);
  };

  function call() {
    window.rbCallEnded = false;
    again.hidden = true;
    say("Connecting\u2026");
    let opened = false, heard = false;
    socket = new WebSocket(socketUrl(), ["binary"]);
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      opened = true;
      say("Connected.");
      // On a phone the keyboard would cover the board: it opens on "Type".
      if (!touch) term.focus();
    };
    socket.onmessage = (e) => {
      heard = true;
      term.write(new Uint8Array(e.data));
    };
    // A call the game never answered has not ended: it never reached the
    // game. websockify takes the call whether or not the game is up, and
    // closes it at once when the game is down, so the page goes by whether
    // the game said anything.
    socket.onclose = () => {
      say(opened && heard ? "The call has ended." : "The game cannot be reached.");
      again.hidden = false;
      window.rbCallEnded = true;
      refitSoon();
    };
  }

  // Keys go out as the bytes a terminal sends: UTF-8 for text (the door
  // turns it into its own character set), escape sequences for cursor keys,
  // DEL for Backspace, CR for Enter. Answers to the door's cursor reports
  // take the same road.
  term.onData((data) => send(utf8.encode(data)));
  term.onBinary((data) => {
    const bytes = new Uint8Array(data.length);
    for (let i = 0; i < data.length; ++i) bytes[i] = data.charCodeAt(i) & 255;
    send(bytes);
  });
  // A tap on a key leaves the focus where it was, so the phone's keyboard,
  // once open for a name, stays open for the Enter that ends it.
  keys.addEventListener("mousedown", (e) => e.preventDefault());
  keys.addEventListener("click", (e) => {
    const button = e.target.closest("button");
    if (!button) return;
    if (button.id === "type") { term.focus(); return; }
    send(utf8.encode(button.dataset.send));
  });
  again.addEventListener("click", () => {
    term.reset();
    call();
  });

  // The font must be loaded before the terminal measures its cells.
  const start = () => {
    term.open(table);
    refit();
    call();
  };
  if (document.fonts && document.fonts.load)
    document.fonts.load('18px "RB Terminal"').then(start, start);
  else
    start();
})();
