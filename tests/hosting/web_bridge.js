'use strict';
// The web bridge as the web tests run it: web/server.js from the source
// tree, on a free port of 127.0.0.1, with a spool of its own under /tmp and
// the door wrapper of the build; its log lines kept for the test to read.
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { own_settings_file } = require('./own_settings.js');

const WEB = path.resolve(__dirname, '../../web');
const fromWeb = createRequire(path.join(WEB, 'package.json'));
const DOOR = process.env.MORVEX_DOOR;
const LOG_TIMEOUT_MS = 20000;

// Starts the bridge with `settings` over the defaults below; `command`
// (optional) runs it under another program, such as prlimit, given as the
// words before node's own.
async function start_bridge(settings = {}, command = []) {
  assert.ok(DOOR && fs.existsSync(DOOR), `MORVEX_DOOR must name the built door wrapper, not '${DOOR}'`);
  assert.ok(fs.existsSync(path.join(WEB, 'node_modules')), 'the web bridge has no npm packages: run tools/install-hosting-deps.sh');
  const spool = fs.mkdtempSync(path.join(os.tmpdir(), 'morvex-web-'));
  const env = {
    PATH: process.env.PATH,
    MORVEX_WEB_HOST: '127.0.0.1',
    MORVEX_WEB_PORT: '0',
    MORVEX_WEB_MAX_SESSIONS: '1',
    MORVEX_WEB_DOOR: DOOR,
    MORVEX_SPOOL: spool,
    MORVEX_CONFIG: own_settings_file(),
    ...settings,
  };
  const argv = [...command, process.execPath, path.join(WEB, 'server.js')];
  const child = spawn(argv[0], argv.slice(1), { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const log = [];
  const keep = (stream) => {
    let pending = '';
    stream.setEncoding('utf8');
    stream.on('data', (text) => {
      const lines = (pending + text).split('\n');
      pending = lines.pop();
      log.push(...lines);
    });
  };
  keep(child.stdout);
  keep(child.stderr);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const bridge = {
    child,
    spool,
    log,
    url: null,
    // The first log line that matches `pattern`, waited for.
    async wait_for_log(pattern, timeout = LOG_TIMEOUT_MS) {
      const until = Date.now() + timeout;
      for (;;) {
        const line = log.find((l) => pattern.test(l));
        if (line) return pattern.exec(line);
        if (child.exitCode !== null || Date.now() > until) {
          assert.fail(`the bridge never logged ${pattern}; it logged:\n${log.join('\n')}`);
        }
        await new Promise((r) => setTimeout(r, 20));
      }
    },
    // Stops the bridge as its unit would and removes the spool.
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(spool, { recursive: true, force: true });
    },
  };
  const [, url] = await bridge.wait_for_log(/^listening on (http:\S+)/);
  bridge.url = new URL(url);
  return bridge;
}

// The files every session directory of `spool` holds, as "directory/name".
function spool_files(spool) {
  const found = [];
  for (const dir of fs.readdirSync(spool)) {
    const where = path.join(spool, dir);
    if (!fs.statSync(where).isDirectory() || dir.startsWith('.')) continue;
    for (const name of fs.readdirSync(where)) found.push(`${dir}/${name}`);
  }
  return found;
}

// A WebSocket session opened as the page opens it, from the bridge's own
// origin unless `origin` says otherwise; resolves once open, with what
// arrives kept in `received`, drawn on an 80x25 terminal `screen`, and the
// close code in `closed`.
function open_session(url, { origin = url.origin, host } = {}) {
  const WebSocket = fromWeb('ws');
  const { Terminal } = fromWeb('@xterm/headless');
  return new Promise((resolve, reject) => {
    const headers = host ? { Host: host } : {};
    const ws = new WebSocket(`ws://${url.host}/session`, { origin, headers });
    ws.received = [];
    ws.screen = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
    ws.closed = new Promise((done) => ws.on('close', (code, reason) => {
      ws.screen.dispose();
      done({ code, reason: reason.toString() });
    }));
    ws.on('message', (data) => {
      ws.received.push(data);
      ws.screen.write(data);
    });
    ws.on('open', () => resolve(ws));
    ws.on('unexpected-response', (request, response) => reject(new Error(`refused with ${response.statusCode}`)));
    ws.on('error', reject);
  });
}

// Waits until `ws` has been sent something that holds `text`.
async function wait_for_output(ws, text, timeout = LOG_TIMEOUT_MS) {
  const until = Date.now() + timeout;
  while (!Buffer.concat(ws.received).includes(text)) {
    if (Date.now() > until) assert.fail(`the session never sent '${text}'`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// The rows of a session's screen as text.
function screen_text(ws) {
  const buffer = ws.screen.buffer.active;
  const rows = [];
  for (let y = 0; y < 25; ++y) rows.push(buffer.getLine(y).translateToString(true));
  return rows.join('\n');
}

// Waits until a session's screen shows `text`.
async function wait_for_text(ws, text, timeout = LOG_TIMEOUT_MS) {
  const until = Date.now() + timeout;
  while (!screen_text(ws).includes(text)) {
    if (Date.now() > until) assert.fail(`'${text}' never showed; the screen:\n${screen_text(ws)}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// The addresses of the page's files, as the page at `url` names them: its
// style sheets and scripts, and the modules its scripts import.
async function page_files(url) {
  const html = await (await fetch(url)).text();
  const names = [...html.matchAll(/(?:href|src)="([\w.-]+\.(?:js|css))"/g)].map((m) => m[1]);
  for (const script of names.filter((name) => name.endsWith('.js'))) {
    const text = await (await fetch(new URL(script, url))).text();
    names.push(...[...text.matchAll(/["']\.\/([\w.-]+\.js)["']/g)].map((m) => m[1]));
  }
  return [...new Set(names)].map((name) => `/${name}`);
}

// The resident memory of process `pid` in bytes.
function resident_bytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]) * 1024;
}

module.exports = {
  WEB, fromWeb, start_bridge, spool_files, open_session, wait_for_output, screen_text, wait_for_text, resident_bytes,
  page_files,
};
