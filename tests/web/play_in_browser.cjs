// A caller in a real browser: Debian's chromium opens the page that
// websockify serves, websockify carries the bytes to a raw game service
// (systemd-socket-activate starting ratlbone-host per connection), and the
// caller signs up, reaches the board, stakes, rolls and reads the money.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { Servers, screenOf, has, sleep, env, freePort } = require("./browser_support.cjs");

let failed = false;

// The page served by a plain web server that takes no WebSocket: a call
// that never opens.
function pageWithoutBridge(port) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".ttf": "font/ttf" };
  const server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, "http://x").pathname) || "index.html";
    const file = path.join(env("RB_WEB_DIR"), name);
    if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { "Content-Type": types[path.extname(name)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  server.on("upgrade", (req, socket) => socket.end("HTTP/1.1 404 Not Found\r\n\r\n"));
  return new Promise((resolve) => server.listen(port, "127.0.0.1", () => resolve(server)));
}

function check(ok, what) {
  if (ok) { console.log(`ok: ${what}`); return; }
  console.log(`FAILED: ${what}`);
  failed = true;
}

async function main(servers) {
  await servers.start(1);
  const root = servers.root;
  const browser = await servers.browser();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 720 });
    await page.goto(servers.url);
    const { screen, waitFor } = screenOf(page);
    const key = (k) => page.keyboard.press(k);
    const type = (t) => page.keyboard.type(t, { delay: 20 });

    // A new caller: a name, then the password twice.
    await waitFor(has(/Name/), "the name prompt");
    await type("Wendy Web");
    await key("Enter");
    await waitFor(has(/Password/), "the password prompt");
    await type("correct horse");
    await key("Enter");
    await waitFor((rows) => rows.join("\n").match(/Password/g)?.length >= 2, "the password again");
    await type("correct horse");
    await key("Enter");

    await waitFor(has(/Press Any Key/), "the title");
    check(!(await screen()).join("").includes("correct horse"), "the password is never shown");
    await key("Space");
    await waitFor(has(/Press 1, 2, 3, 4/), "the opening menu");
    await type("1");
    const money = (rows) => {
      const m = /\$?([\d,]+)/.exec(rows[7].slice(60));
      return m ? Number(m[1].replace(/,/g, "")) : NaN;
    };
    await waitFor((rows) => money(rows) === 500, "the new player's $500 at row 8");

    // 10 on the spot under the cursor, then a roll.
    await type("B");
    await waitFor(has(/PLACE A BET/), "the bet prompt");
    await waitFor((rows) => rows[13].includes("Stake $"), "the stake field");
    await type("10");
    await key("Enter");
    await waitFor((rows) => rows[2].includes("$10"), "the stake on the board");
    await key("Space");
    await waitFor((rows) => money(rows) !== 500, "the settled money", 15);
    const rows = await screen();
    const after = money(rows);
    // The three dice stand at rows 18-20 from columns 57, 65 and 73, seven
    // wide: a face shows as many pips as it counts. The cursor's spot is the
    // total 4, which pays 50 to 1: $500 less 10, or $500 and 500 won.
    const die = (col) => {
      let pips = 0;
      for (let r = 17; r <= 19; ++r) pips += (rows[r] || "").slice(col, col + 7).replace(/ /g, "").length;
      return pips;
    };
    const dice = [56, 64, 72].map(die);
    check(dice.every((d) => d >= 1 && d <= 6), `the dice read from the screen: ${dice.join(" ")}`);
    const total = dice.reduce((a, b) => a + b, 0);
    const want = total === 4 ? 1000 : 490;
    check(after === want, `the money after one roll of ${total}: ${after}, want ${want}`);
    await page.screenshot({ path: path.join(root, "board.png") });
    console.log(`screenshot in ${path.join(root, "board.png")}`);

    // Where the call never opens, the page says the game cannot be reached.
    const plain = await pageWithoutBridge(await freePort());
    const lost = await browser.newPage();
    await lost.goto(`http://127.0.0.1:${plain.address().port}/`);
    let said = "";
    for (let i = 0; i < 50 && !said.includes("reached"); ++i) {
      said = await lost.evaluate(() => document.getElementById("status").textContent);
      await sleep(100);
    }
    check(said === "The game cannot be reached.", `a call that never opened: "${said}"`);
    plain.close();
  } finally {
    await browser.close();
  }
}

// The folder is kept: the board's screenshot is in it.
const servers = new Servers();
main(servers)
  .catch((e) => { console.log(`FAILED: ${e.message}`); failed = true; })
  .finally(() => {
    servers.stop(true);
    console.log(failed ? "0 passed, 1 failed" : "1 passed, 0 failed");
    process.exit(failed ? 1 : 0);
  });
