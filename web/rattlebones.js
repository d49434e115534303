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

  function socketUrl() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const path = new URLSearchParams(location.search).get("path") || "websockify";
    return scheme + "//" + location.host + "/" + path.replace(/^\//, "");
  }

  function call() {
    const socket = new WebSocket(socketUrl(), ["binary"]);
    socket.binaryType = "arraybuffer";
    const utf8 = new TextEncoder();

    let opened = false;
    socket.onopen = () => { opened = true; say("Connected."); term.focus(); };
    socket.onmessage = (e) => term.write(new Uint8Array(e.data));
    // A call that never opened has not ended: it never reached the game.
    socket.onclose = () => {
      say(opened ? "The call has ended. Reload the page to call again." : "The game cannot be reached.");
      window.rbCallEnded = true;
    };
    socket.onerror = () => say("The game cannot be reached.");

    // Keys go out as the bytes a terminal sends: UTF-8 for text (the door
    // turns it into its own character set), escape sequences for cursor keys,
    // DEL for Backspace, CR for Enter. Answers to the door's cursor reports
    // take the same road.
    term.onData((data) => {
      if (socket.readyState === WebSocket.OPEN) socket.send(utf8.encode(data));
    });
    term.onBinary((data) => {
      if (socket.readyState !== WebSocket.OPEN) return;
      const bytes = new Uint8Array(data.length);
      for (let i = 0; i < data.length; ++i) bytes[i] = data.charCodeAt(i) & 255;
      socket.send(bytes);
    });
  }

  // The font must be loaded before the terminal measures its cells.
  const start = () => { term.open(document.getElementById("table")); call(); };
  if (document.fonts && document.fonts.load)
    document.fonts.load('18px "RB Terminal"').then(start, start);
  else
    start();
})();
