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

const {
  start_bridge, spool_files, open_session, wait_for_output, wait_for_text, screen_text, resident_bytes,
} = require('./web_bridge');

const CREDITS = 'Coded by Quenwick';
const MENU = 'A P P L i C A T i O N  G E N E R A T O R';
const NAME_QUESTION = 'What is your real name?';
const HANDLE_QUESTION = 'What is your handle?';
const BIRTH_QUESTION = 'What is your date of birth?';
// One plain request for the page: whether it was answered with `page` (the
// page's body as the bridge serves it), and the whole answer.
function fetch_page(url, page) {
  return new Promise((resolve) => {
    const socket = net.connect(Number(url.port), url.hostname, () => {
      socket.write(`GET / HTTP/1.1\r\nHost: ${url.host}\r\nConnection: close\r\n\r\n`);
    });
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('close', () => {
      const answer = Buffer.concat(chunks);
      const body = answer.subarray(answer.indexOf('\r\n\r\n') + 4);
      const ok = answer.subarray(0, 15).toString() === 'HTTP/1.1 200 OK' && (page === undefined || body.equals(page));
      resolve({ ok, body, answer });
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
    const page = (await fetch_page(bridge.url)).body;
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
        pages.push(fetch_page(bridge.url, page));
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

// The time from a key sent to `ws` to the first thing the program sends
// back, with nothing else on its way: the median of `count` keys typed and
// taken back at a question.
async function echo_latency_ms(ws, count) {
  const times = [];
  for (let i = 0; i < count * 2; ++i) {
    const before = ws.received.length;
    const sent = process.hrtime.bigint();
    ws.send(i % 2 === 0 ? 'a' : '\x7f');
    while (ws.received.length === before) await sleep(0);
    times.push(Number(process.hrtime.bigint() - sent) / 1e6);
    await sleep(5);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

// Sends `total` bytes of `byte` to `ws` as fast as the bridge takes them,
// with no more than a megabyte waiting in the sender's own buffer, for at
// most `ms`; resolves with the bytes sent.
async function flood(ws, byte, total, ms) {
  const frame = Buffer.alloc(64 * 1024, byte);
  const until = Date.now() + ms;
  let sent = 0;
  while (sent < total && Date.now() < until && ws.readyState === ws.OPEN) {
    if (ws.bufferedAmount > 1 << 20) {
      await sleep(2);
      continue;
    }
    ws.send(frame);
    sent += frame.length;
  }
  return sent;
}

test('one visitor\'s flood holds that visitor back, not the bridge nor anyone else', async () => {
  const bridge = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '4' });
  try {
    const victim = await open_session(bridge.url);
    const attacker = await open_session(bridge.url);
    await Promise.all([wait_for_text(victim, MENU), wait_for_text(attacker, MENU)]);
    victim.send('\rvi\r');
    attacker.send('\rfl\rFlood Name\r');
    await Promise.all([wait_for_text(victim, NAME_QUESTION), wait_for_text(attacker, HANDLE_QUESTION)]);
    const idleMs = await echo_latency_ms(victim, 15);
    const rssBefore = resident_bytes(bridge.child.pid);

    let rssPeak = rssBefore;
    const sampler = setInterval(() => { rssPeak = Math.max(rssPeak, resident_bytes(bridge.child.pid)); }, 50);
    const flooding = flood(attacker, 'x', 1.5 * 2 ** 30, 10000);
    await sleep(1000);
    const floodMs = await echo_latency_ms(victim, 15);
    const sent = await flooding;
    clearInterval(sampler);

    const growth = rssPeak - rssBefore;
    console.log(`FIGURE web: flood of ${(sent / 2 ** 20).toFixed(0)} MB from one visitor, bridge RSS ${
      (rssBefore / 2 ** 20).toFixed(0)} MB before, growth ${(growth / 2 ** 20).toFixed(1)} MB at most`);
    console.log(`FIGURE web: another visitor's echo, median ${idleMs.toFixed(2)} ms idle, ${floodMs.toFixed(2)} ms under the flood`);
    assert.ok(growth < 100 * 2 ** 20, `the bridge grew by ${growth} bytes`);
    // Twice the idle figure, with a millisecond's grace for a timer's tick.
    assert.ok(floodMs <= 2 * idleMs + 1, `echo ${floodMs} ms under the flood against ${idleMs} ms idle`);
    // The flood was the handle's keys: the field takes 39 of them, and the
    // Enter after it, which waited behind the flood, answers the question.
    // What the kernel's socket buffers took meanwhile (tens of megabytes at
    // most) is read first, at the program's pace.
    attacker.send('\r');
    await wait_for_text(attacker, BIRTH_QUESTION, 90000);
    attacker.terminate();
    victim.terminate();
    await Promise.all([attacker.closed, victim.closed]);

    const files = spool_files(bridge.spool);
    const file = fs.readFileSync(path.join(bridge.spool, files.find((f) => f.endsWith('fl-art.app'))));
    assert.ok(file.includes(`Real Name           : Flood Name\r\nHandle              : ${'x'.repeat(39)}\r\n`),
      `the flooding visitor's answers: ${JSON.stringify(file.toString('latin1'))}`);
  } finally {
    await bridge.stop();
  }
});

test('a session that cannot start is told so, and the bridge and its other sessions go on', async (t) => {
  await t.test('the door wrapper is missing', async () => {
    const bridge = await start_bridge({ MORVEX_WEB_DOOR: '/nonexistent/morvex-door' });
    try {
      const ws = await open_session(bridge.url);
      assert.deepEqual(await ws.closed, { code: 1011, reason: 'cannot start' });
      await bridge.wait_for_log(/^session 1 not started: the door wrapper \/nonexistent\/morvex-door is missing/);
      assert.ok((await fetch_page(bridge.url)).ok, 'the page is still served');
    } finally {
      await bridge.stop();
    }
  });

  await t.test('no descriptor is left for a pty', async () => {
    // Few descriptors: each session takes a socket and a pty, and before
    // long one visitor finds none left for a pty.
    const bridge = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '100' }, ['prlimit', '--nofile=48:48', '--']);
    const sessions = [];
    try {
      let refused;
      while (!refused && sessions.length < 40) {
        const ws = await open_session(bridge.url).catch((error) => ({ error }));
        if (ws.error) assert.fail(`the bridge dropped a visitor unheard (${ws.error.message}) after ${sessions.length} sessions`);
        const outcome = await Promise.race([ws.closed, wait_for_output(ws, CREDITS).then(() => null)]);
        if (outcome) refused = outcome;
        else sessions.push(ws);
      }
      assert.deepEqual(refused, { code: 1013, reason: 'busy, try later' });
      assert.ok(sessions.length > 0, 'no session started at all');
      await bridge.wait_for_log(/^session \d+ not started: cannot start the door: /);
      // The sessions already running still answer their visitors.
      await wait_for_text(sessions[0], MENU);
      sessions[0].send('\r');
      await wait_for_text(sessions[0], 'abbreviation');
      console.log(`FIGURE web: out of descriptors after ${sessions.length} sessions, the next told busy`);
      assert.equal(bridge.child.exitCode, null, 'the bridge still runs');
    } finally {
      for (const ws of sessions) ws.terminate();
      await bridge.stop();
    }
  });
});
