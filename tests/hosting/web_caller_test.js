'use strict';
// The browser's address as the web bridge hands it to the door wrapper: the
// connection's own, or behind a proxy that speaks for the scheme the last
// address of its X-Forwarded-For, never an address a client wrote itself.
// Read back from the host's on_arrival command, which gets it as a fact.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR  the door wrapper to run (required)
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { fromWeb, start_bridge, wait_for_text } = require('./web_bridge');

// A settings file whose on_arrival writes down the address it was given.
function recording_settings(dir) {
  const script = path.join(dir, 'record');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$MORVEX_CALLER_ADDRESS" >"${dir}/call.$$"\n`, { mode: 0o755 });
  const settings = path.join(dir, 'settings.conf');
  fs.writeFileSync(settings, `on_arrival = ${script}\n`);
  return settings;
}

async function calls(dir, count, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    const found = fs.readdirSync(dir).filter((name) => name.startsWith('call.'));
    const done = found.map((name) => fs.readFileSync(path.join(dir, name), 'utf8')).filter((text) => text.endsWith('\n'));
    if (done.length >= count || Date.now() > until) return done.map((text) => text.trim());
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A session opened as the page opens it, with the proxy's headers
// `forwarded`; an application begun, then the tab closed.
async function one_application(bridge, forwarded = {}) {
  const WebSocket = fromWeb('ws');
  const { Terminal } = fromWeb('@xterm/headless');
  const ws = await new Promise((resolve, reject) => {
    const socket = new WebSocket(`ws://${bridge.url.host}/session`, { origin: bridge.url.origin, headers: forwarded });
    socket.screen = new Terminal({ cols: 80, rows: 25, allowProposedApi: true });
    socket.received = [];
    socket.on('message', (data) => {
      socket.received.push(data);
      socket.screen.write(data);
    });
    socket.on('open', () => resolve(socket));
    socket.on('unexpected-response', (request, response) => reject(new Error(`refused with ${response.statusCode}`)));
    socket.on('error', reject);
  });
  await wait_for_text(ws, 'A P P L i C A T i O N');
  ws.send('\rab\rAnn Other\r');
  await wait_for_text(ws, 'What is your handle?');
  const closed = new Promise((r) => ws.on('close', r));
  ws.close();
  await closed;
  ws.screen.dispose();
}

test('the wrapper is told the browser\'s address, and a proxy\'s only when it speaks for the scheme', async (t) => {
  const cases = [
    { what: 'straight', scheme: 'http', headers: {}, caller: '127.0.0.1' },
    { what: 'a client\'s own X-Forwarded-For, not behind a proxy', scheme: 'http',
      headers: { 'X-Forwarded-For': '198.51.100.7' }, caller: '127.0.0.1' },
    { what: 'behind a proxy, the address it added last', scheme: 'forwarded',
      headers: { 'X-Forwarded-Proto': 'http', 'X-Forwarded-For': '198.51.100.7, 203.0.113.9' }, caller: '203.0.113.9' },
    { what: 'behind a proxy, over IPv6', scheme: 'forwarded',
      headers: { 'X-Forwarded-Proto': 'http', 'X-Forwarded-For': '2001:db8::9' }, caller: '2001:db8::9' },
    { what: 'behind a proxy, no address at all', scheme: 'forwarded',
      headers: { 'X-Forwarded-Proto': 'http', 'X-Forwarded-For': '$(id); 203.0.113.9 x' }, caller: '127.0.0.1' },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const dir = fs.mkdtempSync('/tmp/morvex-web-caller-');
      const bridge = await start_bridge({ MORVEX_CONFIG: recording_settings(dir), MORVEX_WEB_SCHEME: c.scheme });
      try {
        await one_application(bridge, c.headers);
        assert.deepEqual(await calls(dir, 1), [c.caller]);
        await bridge.wait_for_log(new RegExp(`started: door pid \\d+, \\d+ running, caller ${c.caller.replace(/\./g, '\\.')}$`));
      } finally {
        await bridge.stop();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});
