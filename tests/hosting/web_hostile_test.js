'use strict';
// The web bridge under a hostile visitor: what one visitor sends reaches
// that visitor's program and nobody else, however they send it and however
// they leave.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR  the door wrapper to run (required)
const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const fs = require('node:fs');
const path = require('node:path');

const { WEB, start_bridge, spool_files, open_session, wait_for_output } = require('./web_bridge');

const CREDITS = 'Coded by Quenwick';
const PAGE = fs.readFileSync(path.join(WEB, 'public/index.html'));

// One plain request for the page, and the body of the answer.
function fetch_page(url) {
  return new Promise((resolve) => {
    const socket = net.connect(Number(url.port), url.hostname, () => {
      socket.write(`GET / HTTP/1.1\r\nHost: ${url.host}\r\nConnection: close\r\n\r\n`);
    });
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => {
      const answer = Buffer.concat(chunks);
      const body = answer.subarray(answer.indexOf('\r\n\r\n') + 4);
      resolve({ ok: answer.subarray(0, 15).toString() === 'HTTP/1.1 200 OK' && body.equals(PAGE), answer });
    });
    socket.on('error', () => resolve({ ok: false, answer: Buffer.alloc(0) }));
  });
}

// A connection that says nothing for `ms`, and everything it was sent
// meanwhile.
function idle_connection(url, ms) {
  return new Promise((resolve) => {
    const socket = net.connect(Number(url.port), url.hostname);
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', () => {});
    setTimeout(() => {
      socket.destroy();
      resolve(Buffer.concat(chunks));
    }, ms);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until the bridge has logged the end of `count` sessions.
async function wait_for_sessions_ended(bridge, count, timeout = 30000) {
  const until = Date.now() + timeout;
  for (;;) {
    const ended = bridge.log.filter((l) => /^session \d+ ended: /.test(l)).length;
    if (ended >= count) return;
    if (Date.now() > until) assert.fail(`${ended} of ${count} sessions ended; the bridge logged:\n${bridge.log.join('\n')}`);
    await sleep(50);
  }
}

test('a visitor who floods and hangs up at once reaches nobody else', async () => {
  const ROUNDS = 12, VICTIMS = 8, FRAME = Buffer.from('\riz\r'.repeat(64 * 1024 / 4)), FRAMES = 40;
  // Long enough for a silent visitor's program to pass the credits and act
  // on keys it might have been sent: the menu, then the abbreviation.
  const LISTEN_MS = 7000;
  const bridge = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '200', MORVEX_MAX_SESSIONS: '200', MORVEX_WEB_MAX_PER_ADDRESS: '1000' });
  const silent = [], idle = [], pages = [];
  try {
    for (let round = 0; round < ROUNDS; ++round) {
      const attacker = await open_session(bridge.url);
      await wait_for_output(attacker, CREDITS);
      for (let i = 0; i < FRAMES; ++i) attacker.send(FRAME);
      attacker.terminate();
      // The victims open at once, while whatever the attacker left is
      // still on its way: sessions that type nothing, connections that say
      // nothing, plain fetches of the page.
      for (let v = 0; v < VICTIMS; ++v) {
        // A handshake answered with anything but the bridge's own answer
        // fails: that too is a forged response.
        silent.push(open_session(bridge.url).then(async (ws) => {
          await sleep(LISTEN_MS);
          ws.terminate();
          return null;
        }, (error) => error.message));
        idle.push(idle_connection(bridge.url, 1000));
        pages.push(fetch_page(bridge.url));
      }
      await sleep(150);
    }
    const handshakes = await Promise.all(silent);
    const idleBytes = await Promise.all(idle);
    const answers = await Promise.all(pages);
    // Every session has ended before the spool is read.
    const opened = handshakes.filter((failure) => failure === null).length;
    await wait_for_sessions_ended(bridge, ROUNDS + opened);

    const foreignIdle = idleBytes.filter((bytes) => bytes.includes('iz')).length;
    const forged = answers.filter((a) => !a.ok).length + handshakes.length - opened;
    const files = spool_files(bridge.spool);
    console.log(`FIGURE web: hostile flood, rounds ${ROUNDS}, victims ${handshakes.length + idleBytes.length + answers.length}`);
    console.log(`FIGURE web: foreign bytes delivered: ${files.length} files, ${foreignIdle} idle sockets, ${forged} page and handshake answers`);
    assert.deepEqual(files, [], 'a silent visitor got an application file');
    assert.equal(foreignIdle, 0, 'an idle connection was sent an attacker\'s bytes');
    assert.deepEqual(handshakes.filter((failure) => failure !== null), [], 'a session\'s handshake was answered with foreign bytes');
    assert.equal(forged, 0, `a page fetch was not answered with the page: ${answers.find((a) => !a.ok)?.answer}`);
    assert.deepEqual(bridge.log.filter((l) => /EBADF|write error/.test(l)), []);
  } finally {
    await bridge.stop();
  }
});
