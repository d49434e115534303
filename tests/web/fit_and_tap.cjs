// The page on screens from a phone to a 4K monitor, in Debian's chromium with
// device emulation: the whole terminal lies inside the window at every size
// and after every turn, the key bar sits under it on touch screens within a
// thumb's reach, a table is played, ended and left with taps alone, upright
// and turned, and a call that ends offers to call again.
"use strict";
const path = require("path");
const { Servers, screenOf, has, sleep, run, env, freePort, listening } = require("./browser_support.cjs");

const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const turned = { ...phone, width: 844, height: 390, isLandscape: true };
const sizes = [
  ["a 390 x 844 phone", phone],
  ["the phone turned, 844 x 390", turned],
  ["a 360 x 640 phone", { ...phone, width: 360, height: 640 }],
  ["an 800 x 600 window", { width: 800, height: 600 }],
  ["a 1920 x 1080 screen", { width: 1920, height: 1080 }],
  ["a 3840 x 2160 screen", { width: 3840, height: 2160 }],
];

// Where the terminal, its text and the key bar are, in the window's pixels.
const layout = (page) => page.evaluate(() => {
  const rect = (e) => { const r = e.getBoundingClientRect(); return { l: r.left, t: r.top, r: r.right, b: r.bottom }; };
  const keys = document.getElementById("keys");
  return {
    w: innerWidth, h: innerHeight,
    box: rect(document.getElementById("table")),
    text: rect(document.querySelector("#table .xterm-screen")),
    keys: keys.hidden ? null : rect(keys),
    // The smallest key of the bar, in CSS pixels.
    key: keys.hidden ? null : [...keys.querySelectorAll("button")].reduce((m, b) => {
      const r = b.getBoundingClientRect();
      return Math.min(m, r.width, r.height);
    }, Infinity),
    again: document.getElementById("again").hidden ? null : rect(document.getElementById("again")),
  };
});
const inside = (r, l) => r.l >= -0.5 && r.t >= -0.5 && r.r <= l.w + 0.5 && r.b <= l.h + 0.5;
const within = (r, o) => r.l >= o.l - 0.5 && r.t >= o.t - 0.5 && r.r <= o.r + 0.5 && r.b <= o.b + 0.5;

// The page fits in a frame or two after a resize; wait for it, then say what is wrong.
async function fits(page, touch) {
  let l, wrong;
  for (let i = 0; i < 30; ++i) {
    l = await layout(page);
    wrong = [];
    if (!inside(l.box, l)) wrong.push("the terminal's box is not inside the window");
    if (!within(l.text, l.box)) wrong.push("the terminal's text runs out of its box");
    // Fitting by shrinking to nothing is no fit: one way the board fills the room.
    const bw = l.box.r - l.box.l, bh = l.box.b - l.box.t;
    if (bw < 0.85 * l.w && bh < 0.5 * l.h) wrong.push(`the terminal uses only ${bw} x ${bh}`);
    if (touch && !l.keys) wrong.push("no key bar on a touch screen");
    if (!touch && l.keys) wrong.push("a key bar on a screen with a keyboard");
    if (l.keys && !inside(l.keys, l)) wrong.push("the key bar is not inside the window");
    if (l.keys && l.keys.t < l.box.b) wrong.push("the key bar covers the terminal");
    // Within a thumb's reach: at the foot of the window, each key big enough to hit.
    if (l.keys && l.keys.b < 0.75 * l.h) wrong.push(`the key bar ends at ${l.keys.b} of ${l.h}, not near the foot`);
    if (l.keys && l.key < 28) wrong.push(`a key of the bar is only ${l.key} pixels`);
    if (!wrong.length) return l;
    await sleep(100);
  }
  throw new Error(`${wrong.join("; ")}: ${JSON.stringify(l)}`);
}

async function main() {
  const servers = new Servers();
  await servers.start();
  const browser = await servers.browser();
  // RB_PICTURE_DIR=docs/pictures keeps the phone's picture for the README.
  const pictures = process.env.RB_PICTURE_DIR;
  try {
    const ok = await run([
      ["the terminal fits every screen", async () => {
        for (const [name, viewport] of sizes) {
          const page = await browser.newPage();
          await page.setViewport(viewport);
          await page.goto(servers.url);
          await screenOf(page).waitFor(has(/Name/), `the name prompt on ${name}`);
          try { await fits(page, !!viewport.hasTouch); } catch (e) { throw new Error(`${name}: ${e.message}`); }
          await page.close();
        }
      }],
      ["the page fits again when the phone turns or the window is resized", async () => {
        const page = await browser.newPage();
        await page.setViewport(phone);
        await page.goto(servers.url);
        await screenOf(page).waitFor(has(/Name/), "the name prompt");
        for (const [name, viewport] of [["turned", turned], ["turned back", phone]]) {
          await page.setViewport(viewport);
          try { await fits(page, true); } catch (e) { throw new Error(`${name}: ${e.message}`); }
        }
        await page.close();
        const desk = await browser.newPage();
        await desk.setViewport({ width: 1920, height: 1080 });
        await desk.goto(servers.url);
        await screenOf(desk).waitFor(has(/Name/), "the name prompt");
        await desk.setViewport({ width: 800, height: 600 });
        await fits(desk, false);
        await desk.close();
      }],
      ["the page has its icon", async () => {
        const page = await browser.newPage();
        await page.goto(servers.url);
        const icon = await page.evaluate(async () => {
          const link = document.querySelector('link[rel="icon"]');
          return link ? (await fetch(link.href)).status : 0;
        });
        if (icon !== 200) throw new Error(`the icon's address answers ${icon}`);
        await sleep(300);
        await page.close();
        const missing = servers.log("websockify").split("\n").filter((l) => /\b404\b/.test(l));
        if (missing.length) throw new Error(`websockify answered 404: ${missing.join(" | ")}`);
      }],
      ["a table played, ended and left with taps on the key bar alone, upright and turned; then the call ends and is made again", async () => {
        const page = await browser.newPage();
        await page.setViewport(phone);
        await page.goto(servers.url);
        const { screen, waitFor } = screenOf(page);
        const tap = async (label) => {
          const button = await page.evaluateHandle((label) => [...document.querySelectorAll("#keys button, #again")]
            .find((b) => b.textContent === label || b.getAttribute("aria-label") === label), label);
          if (!button.asElement()) throw new Error(`no button ${label}`);
          await button.asElement().tap();
        };
        // Signing up takes the phone's own keyboard, which "Type" opens.
        await waitFor(has(/Name/), "the name prompt");
        await tap("Type");
        await page.keyboard.type("Tapping Tess", { delay: 10 });
        await tap("Enter");
        await waitFor(has(/Password/), "the password prompt");
        await page.keyboard.type("tap tap tap", { delay: 10 });
        await tap("Enter");
        await waitFor((rows) => rows.join("\n").match(/Password/g)?.length >= 2, "the password again");
        await page.keyboard.type("tap tap tap", { delay: 10 });
        await tap("Enter");

        // The screen's colours and the cursor, to tell a change the text does not show.
        const look = () => page.evaluate(() => {
          const b = window.rbTerminal.buffer.active, cell = b.getNullCell();
          let s = `${b.cursorX},${b.cursorY}:`;
          for (let y = 0; y < 25; ++y)
            for (let x = 0; x < 80; ++x) { b.getLine(y).getCell(x, cell); s += cell.getFgColor() + "/" + cell.getBgColor() + ","; }
          return s;
        });
        const changes = async (from, what) => {
          for (let i = 0; (await look()) === from; ++i) {
            if (i === 50) throw new Error(what);
            await sleep(100);
          }
        };

        await waitFor(has(/Press Any Key/), "the title");
        await tap("Roll");
        const menu = has(/Press 1, 2, 3, 4/);
        await waitFor(menu, "the opening menu");
        // The menu's A: monochrome, and back to colour.
        for (const mode of ["monochrome", "colour"]) {
          const shown = await look();
          await tap("A");
          await changes(shown, `the menu did not turn ${mode}`);
          await waitFor(menu, `the menu in ${mode}`);
        }
        await tap("1");
        const money = (rows) => {
          const m = /\$?([\d,]+)/.exec((rows[7] || "").slice(60));
          return m ? Number(m[1].replace(/,/g, "")) : NaN;
        };
        await waitFor((rows) => money(rows) === 500, "the new player's $500 at row 8");

        // Over to the next spot and back, then 10 on it.
        // The board marks the spot under the cursor in colour: the cells' colours and the cursor tell.
        const before = await look();
        await tap("Right");
        for (let i = 0; (await look()) === before; ++i) {
          if (i === 50) throw new Error("the cursor did not move right");
          await sleep(100);
        }
        await tap("Left");
        await tap("B");
        await waitFor((rows) => rows[13].includes("Stake $"), "the stake field");
        await tap("1");
        await tap("0");
        await tap("Enter");
        await waitFor((rows) => rows[2].includes("$10"), "the stake on the board");
        await tap("Roll");
        await waitFor((rows) => money(rows) !== 500, "the settled money", 15);
        const after = money(await screen());
        if (!(after === 490 || after > 500)) throw new Error(`the money after one roll: ${after}`);
        await fits(page, true);
        if (pictures) {
          await page.screenshot({ path: path.join(pictures, "phone.png") });
          await page.setViewport(turned);
          await fits(page, true);
          await page.screenshot({ path: path.join(pictures, "phone-turned.png") });
          await page.setViewport(phone);
          await fits(page, true);
        }

        // The end of the table: D opens its box, P plays a fresh table; turned
        // on its side, C carries on and Q leaves for the day, N to the
        // standings, and the game ends the call.
        const box = has(/\[P\] play a fresh table/);
        await tap("D");
        await waitFor(box, "the end-of-table box");
        await tap("P");
        await waitFor((rows) => !box(rows) && money(rows) > 0, "a fresh table");
        await page.setViewport(turned);
        await fits(page, true);
        await tap("D");
        await waitFor(box, "the end-of-table box, turned");
        await tap("C");
        await waitFor((rows) => !box(rows), "the table carried on");
        await tap("D");
        await waitFor(box, "the end-of-table box again");
        await tap("Q");
        await waitFor(has(/standings first\?/), "the question before leaving");
        await tap("N");
        await page.waitForFunction(() => window.rbCallEnded === true, { timeout: 15000 });
        const left = await page.$eval("#status", (e) => e.textContent);
        if (left !== "The call has ended.") throw new Error(`the status after leaving: "${left}"`);
        await page.setViewport(phone);
        await fits(page, true);
        await tap("Call again");
        await waitFor(has(/Name/), "the name prompt of a new call");

        // The call ends: the page says so and offers to call again.
        await servers.stopWeb();
        await page.waitForFunction(() => window.rbCallEnded === true, { timeout: 10000 });
        const ended = await page.$eval("#status", (e) => e.textContent);
        if (ended !== "The call has ended.") throw new Error(`the status after the call: "${ended}"`);
        const l = await layout(page);
        if (!l.again || !inside(l.again, l)) throw new Error("no \"Call again\" button in the window");
        // With nothing to answer, the call never opens.
        await page.evaluate(() => { window.rbCallEnded = false; });
        await tap("Call again");
        await page.waitForFunction(() => window.rbCallEnded === true, { timeout: 10000 });
        const unreached = await page.$eval("#status", (e) => e.textContent);
        if (unreached !== "The game cannot be reached.") throw new Error(`the status of a call that never opened: "${unreached}"`);
        await servers.startWeb();
        await tap("Call again");
        await waitFor(has(/Name/), "the name prompt of the second call");
        if (await page.$eval("#again", (e) => !e.hidden)) throw new Error("\"Call again\" stays during the call");

        // Every key of the bar sends what the terminal's own key would.
        await page.evaluate(() => {
          window.rbSent = [];
          const send = WebSocket.prototype.send;
          WebSocket.prototype.send = function (bytes) {
            window.rbSent.push(String.fromCharCode(...bytes));
            return send.call(this, bytes);
          };
        });
        const bar = [["Up", "\x1b[A"], ["Down", "\x1b[B"], ["Left", "\x1b[D"], ["Right", "\x1b[C"], ["Bksp", "\x7f"],
                     ["Roll", " "], ["B", "B"], ["C", "C"], ["D", "D"], ["H", "H"], ["Y", "Y"], ["N", "N"],
                     ["P", "P"], ["Q", "Q"], ["A", "A"],
                     ..."1234567890".split("").map((d) => [d, d]), ["Esc", "\x1b"]];
        for (const [label] of bar) await tap(label);
        const sent = await page.evaluate(() => window.rbSent);
        const wrong = bar.filter(([label, bytes], i) => sent[i] !== bytes).map(([label], i) => `${label}: ${JSON.stringify(sent[i])}`);
        if (wrong.length || sent.length !== bar.length) throw new Error(`the key bar sent ${wrong.join(", ")} (${sent.length} sends)`);
        await page.close();
      }],
      ["with websockify up and the game down, the game cannot be reached", async () => {
        const down = await freePort();  // nothing listens there
        const web = await freePort();
        servers.spawn("websockify-down", "websockify", ["--web", env("RB_WEB_DIR"), `127.0.0.1:${web}`, `127.0.0.1:${down}`]);
        await listening(web);
        const page = await browser.newPage();
        await page.setViewport(phone);
        await page.goto(`http://127.0.0.1:${web}/`);
        await page.waitForFunction(() => window.rbCallEnded === true, { timeout: 10000 });
        const said = await page.$eval("#status", (e) => e.textContent);
        if (said !== "The game cannot be reached.") throw new Error(`the status with the game down: "${said}"`);
        if (await page.$eval("#again", (e) => e.hidden)) throw new Error("no \"Call again\" with the game down");
        await page.close();
      }],
    ]);
    process.exitCode = ok ? 0 : 1;
  } finally {
    await browser.close();
    servers.stop(process.exitCode !== 0);
  }
}

main().catch((e) => { console.log(`FAILED: ${e.message}`); process.exitCode = 1; })
  .finally(() => process.exit(process.exitCode));
