'use strict';
// The installed web bridge, run as its unit runs it: its page and scripts
// are served, and a WebSocket session gets the program's screen through the
// door wrapper on a pseudo-terminal (node-pty, built by npm at package
// time). Usage: node web_session.js URL; exits non-zero on any failure.
const assert = require('node:assert/strict');
const { createRequire } = require('node:module');

const WEB = '/usr/lib/morvex-apply/web';
const WebSocket = createRequire(`${WEB}/package.json`)('ws');

async function main() {
  const url = new URL(process.argv[2]);
  // The page, then every file it names (under names that carry their
  // content's hash) and every module its scripts import.
  const files = ['/'];
  const named = (found) => files.push(...found.filter((file) => !files.includes(file)));
  for (const file of files) {
    const response = await fetch(new URL(file, url));
    assert.equal(response.status, 200, `${file}: ${response.status}`);
    const text = await response.text();
    assert.ok(text.length > 0, `${file} is empty`);
    if (file === '/') named([...text.matchAll(/(?:href|src)="([\w.-]+\.(?:js|css))"/g)].map((m) => `/${m[1]}`));
    if (/^\/app\.\w+\.js$/.test(file)) named([...text.matchAll(/["']\.\/([\w.-]+\.js)["']/g)].map((m) => `/${m[1]}`));
  }
  assert.equal(files.length, 6, `the page and its five files: ${files}`);
  const ws = new WebSocket(new URL('/session', url).href.replace(/^http/, 'ws'), { origin: url.origin });
  const received = [];
  ws.on('message', (data) => received.push(data));
  const closed = new Promise((resolve) => ws.on('close', resolve));
  await new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('error', reject);
  });
  // The main menu is several kilobytes of drawing; a session that could
  // not start sends one line and closes.
  const until = Date.now() + 15000;
  while (Buffer.concat(received).length < 4000) {
    assert.ok(Date.now() < until, `the session sent only: ${JSON.stringify(Buffer.concat(received).toString())}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  ws.close();
  await closed;
  console.log(`web session: ${Buffer.concat(received).length} bytes of the program's screen`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
