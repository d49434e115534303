// What the browser tests share: a door folder, the raw game service under
// systemd-socket-activate, websockify serving the page, Debian's chromium,
// and a reader of the terminal's screen.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const puppeteer = require(path.join(env("RB_WEB_TEST_MODULES"), "puppeteer-core"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

async function listening(port) {
  for (let i = 0; i < 100; ++i) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, "127.0.0.1", () => { c.destroy(); resolve(true); });
      c.on("error", () => resolve(false));
    });
    if (ok) return;
    await sleep(50);
  }
  throw new Error(`nothing listens on port ${port}`);
}

// The door's default content; for more than one node with multi-node on, so
// that a call may start while the last one's host is still on its way out.
function doorDir(root, nodes) {
  const dir = path.join(root, "door");
  fs.mkdirSync(dir);
  const assets = env("RB_ASSET_DIR");
  for (const f of fs.readdirSync(assets)) fs.copyFileSync(path.join(assets, f), path.join(dir, f));
  if (nodes === 1) return dir;
  const cfg = path.join(dir, "RATLBONE.CFG");
  const lines = fs.readFileSync(cfg, "latin1").split("\r\n");
  lines[1] = "Y";
  fs.writeFileSync(cfg, lines.join("\r\n"), "latin1");
  return dir;
}

class Servers {
  constructor() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), "rb-web-"));
    this.children = [];
  }

  spawn(name, cmd, args) {
    const log = fs.openSync(path.join(this.root, name + ".log"), "a");
    const child = spawn(cmd, args, { cwd: this.root, stdio: ["ignore", log, log], detached: true });
    this.children.push(child);
    return child;
  }

  async start(nodes = 4) {
    this.dir = doorDir(this.root, nodes);
    this.raw = await freePort();
    this.web = await freePort();
    // The starter hands the host only TERM, PATH and HOME: the test's time
    // zone goes on to it, as the machine's own would.
    const zone = process.env.TZ ? ["-E", "TZ"] : [];
    this.spawn("host", "systemd-socket-activate", ["--inetd", "-a", "-l", `127.0.0.1:${this.raw}`, ...zone,
               env("RB_HOST_BINARY"), "--via", "raw", "--nodes", String(nodes), this.dir]);
    await listening(this.raw);
    await this.startWeb();
    this.url = `http://127.0.0.1:${this.web}/`;
  }

  async startWeb() {
    this.websockify = this.spawn("websockify", "websockify",
                                 ["--web", env("RB_WEB_DIR"), `127.0.0.1:${this.web}`, `127.0.0.1:${this.raw}`]);
    await listening(this.web);
  }

  // websockify gone: open calls end, and new ones never open.
  async stopWeb() {
    const child = this.websockify;
    const gone = new Promise((r) => child.once("exit", r));
    process.kill(-child.pid, "SIGKILL");
    await gone;
  }

  log(name) { return fs.readFileSync(path.join(this.root, name + ".log"), "utf8"); }

  async browser() {
    const args = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
    return puppeteer.launch({ executablePath: process.env.RB_CHROMIUM || "chromium",
                              args, userDataDir: path.join(this.root, "chromium") });
  }

  // The servers end, and the folder goes with them unless a case failed
  // (its logs tell why).
  stop(keep) {
    for (const c of this.children) { try { process.kill(-c.pid, "SIGTERM"); } catch (_) {} }
    if (keep) console.log(`the logs are in ${this.root}`);
    else try { fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 3 }); } catch (_) {}
  }
}

// The terminal's 25 rows as text, and a wait for a screen that passes a test.
function screenOf(page) {
  const screen = () => page.evaluate(() => {
    const t = window.rbTerminal;
    if (!t) return [];
    const rows = [];
    for (let i = 0; i < t.rows; ++i) rows.push(t.buffer.active.getLine(i).translateToString(true));
    return rows;
  });
  const waitFor = async (test, what, seconds = 10) => {
    for (let i = 0; i < seconds * 10; ++i) {
      const rows = await screen();
      if (test(rows)) return rows;
      await sleep(100);
    }
    console.log((await screen()).join("\n"));
    throw new Error(`timed out waiting for ${what}`);
  };
  return { screen, waitFor };
}
const has = (re) => (rows) => rows.some((r) => re.test(r));

// A small runner: each case is named, a failed case does not stop the rest.
async function run(cases) {
  let passed = 0, failed = 0;
  for (const [name, body] of cases) {
    try {
      await body();
      console.log(`ok: ${name}`);
      ++passed;
    } catch (e) {
      console.log(`FAILED: ${name}: ${e.message}`);
      ++failed;
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}

module.exports = { Servers, screenOf, has, sleep, run, env, freePort, listening };
