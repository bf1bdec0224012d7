'use strict';
// Whom the web bridge answers and for how long: only requests for its own
// host names, sessions only from its own page, and no connection held for
// nothing; a crowd of slow clients keeps no real visitor out.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR  the door wrapper to run (required)
const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');

const { start_bridge } = require('./web_bridge');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One request written as `headers` say, from `localAddress`; resolves with
// the status code of the answer (0: closed without one).
function request_status(url, { path = '/', headers = {}, upgrade = false }) {
  return new Promise((resolve) => {
    const lines = [`GET ${path} HTTP/1.1`];
    const all = upgrade
      ? { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', ...headers }
      : { Connection: 'close', ...headers };
    for (const [name, value] of Object.entries(all)) if (value !== undefined) lines.push(`${name}: ${value}`);
    const socket = net.connect(Number(url.port), url.hostname, () => socket.write(`${lines.join('\r\n')}\r\n\r\n`));
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('data', (text) => {
      answer += text;
      if (answer.includes('\r\n')) {
        socket.destroy();
        resolve(Number(answer.split(' ')[1]));
      }
    });
    socket.on('close', () => resolve(Number(answer.split(' ')[1]) || 0));
    socket.on('error', () => {});
  });
}

test('only our own host names are served, and sessions only to our own page', async (t) => {
  const PORT = '{port}';
  // What the browser sends (Host, Origin, a proxy's X-Forwarded-Proto) and
  // what the bridge must answer: the page's status and the WebSocket's.
  const tables = [
    {
      settings: {},
      cases: [
        { what: 'our address', host: '127.0.0.1:{port}', origin: 'http://127.0.0.1:{port}', page: 200, session: 101 },
        { what: 'our name', host: 'localhost:{port}', origin: 'http://localhost:{port}', page: 200, session: 101 },
        { what: 'a rebound name', host: 'evil.example:{port}', origin: 'http://evil.example:{port}', page: 421, session: 403 },
        { what: 'a rebound name, https', host: 'evil.example:{port}', origin: 'https://evil.example:{port}', page: 421, session: 403 },
        { what: 'our host, another scheme', host: '127.0.0.1:{port}', origin: 'https://127.0.0.1:{port}', page: 200, session: 403 },
        { what: 'our host, a ws: origin', host: '127.0.0.1:{port}', origin: 'ws://127.0.0.1:{port}', page: 200, session: 403 },
        { what: 'our host, another port', host: '127.0.0.1:{port}', origin: 'http://127.0.0.1:1', page: 200, session: 403 },
        { what: 'our other name as origin', host: '127.0.0.1:{port}', origin: 'http://localhost:{port}', page: 200, session: 403 },
        { what: 'another site', host: '127.0.0.1:{port}', origin: 'http://evil.example', page: 200, session: 403 },
        { what: 'no origin', host: '127.0.0.1:{port}', origin: undefined, page: 200, session: 403 },
        { what: 'an opaque origin', host: '127.0.0.1:{port}', origin: 'null', page: 200, session: 403 },
        { what: 'no host', host: undefined, origin: 'http://127.0.0.1:{port}', page: 400, session: 403 },
        { what: 'a host with a user', host: 'x@127.0.0.1:{port}', origin: 'http://127.0.0.1:{port}', page: 421, session: 403 },
      ],
    },
    {
      settings: { MORVEX_WEB_HOSTS: 'apply.example.org', MORVEX_WEB_SCHEME: 'https' },
      cases: [
        { what: 'behind https', host: 'apply.example.org', origin: 'https://apply.example.org', page: 200, session: 101 },
        { what: 'behind https, an http origin', host: 'apply.example.org', origin: 'http://apply.example.org', page: 200, session: 403 },
        { what: 'behind https, our address', host: '127.0.0.1:{port}', origin: 'https://127.0.0.1:{port}', page: 421, session: 403 },
      ],
    },
    {
      settings: { MORVEX_WEB_HOSTS: 'apply.example.org', MORVEX_WEB_SCHEME: 'forwarded' },
      cases: [
        { what: 'the proxy says https', host: 'apply.example.org', origin: 'https://apply.example.org', proto: 'https', page: 200, session: 101 },
        { what: 'the proxy says http', host: 'apply.example.org', origin: 'https://apply.example.org', proto: 'http', page: 200, session: 403 },
        { what: 'the proxy says nothing', host: 'apply.example.org', origin: 'https://apply.example.org', page: 421, session: 403 },
      ],
    },
  ];
  for (const { settings, cases } of tables) {
    const bridge = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '50', ...settings });
    try {
      const fill = (text) => text && text.replaceAll(PORT, bridge.url.port);
      for (const c of cases) {
        const headers = { Host: fill(c.host), Origin: fill(c.origin), 'X-Forwarded-Proto': c.proto };
        await t.test(`${c.what} (${JSON.stringify(settings)})`, async () => {
          assert.equal(await request_status(bridge.url, { headers }), c.page, 'the page');
          assert.equal(await request_status(bridge.url, { path: '/session', headers, upgrade: true }), c.session, 'the session');
        });
      }
      const opened = cases.filter((c) => c.session === 101).length;
      assert.equal(bridge.log.filter((l) => / started: /.test(l)).length, opened, 'sessions started');
    } finally {
      await bridge.stop();
    }
  }
});

// A connection from `localAddress` that sends `start` and then one byte of
// a header every `every` ms (never, for 0); resolves with how long the
// bridge kept it open.
function slow_client(url, { localAddress = '127.0.0.1', start = '', every = 0, limitMs = 20000 }) {
  return new Promise((resolve) => {
    const opened = Date.now();
    const socket = net.connect({ port: Number(url.port), host: url.hostname, localAddress });
    let drip;
    socket.on('connect', () => {
      if (start) socket.write(start);
      if (every) drip = setInterval(() => socket.write('x'), every);
    });
    const done = () => {
      clearInterval(drip);
      clearTimeout(limit);
      socket.destroy();
      resolve(Date.now() - opened);
    };
    const limit = setTimeout(done, limitMs);
    socket.resume();  // whatever the bridge answers is read and dropped
    socket.on('close', done);
    socket.on('error', () => {});
  });
}

test('a connection that never completes a request is closed within seconds', async () => {
  const bridge = await start_bridge();
  try {
    const cases = [
      { what: 'says nothing', start: '' },
      { what: 'sends half a request line', start: 'GET / HT' },
      { what: 'dribbles a header a byte a second', start: 'GET / HTTP/1.1\r\nX-Slow: ', every: 1000 },
      { what: 'starts an upgrade and stops', start: 'GET /session HTTP/1.1\r\nUpgrade: websocket\r\n' },
      { what: 'has its page and stays', start: `GET / HTTP/1.1\r\nHost: ${bridge.url.host}\r\n\r\n` },
    ];
    const held = await Promise.all(cases.map((c) => slow_client(bridge.url, c)));
    cases.forEach((c, i) => {
      console.log(`FIGURE web: a connection that ${c.what} is closed after ${held[i]} ms`);
      assert.ok(held[i] < 8000, `a connection that ${c.what} was held ${held[i]} ms`);
    });
  } finally {
    await bridge.stop();
  }
});

test('one address holds a bounded number of connections', async () => {
  const bridge = await start_bridge({ MORVEX_WEB_MAX_PER_ADDRESS: '8' });
  try {
    const held = await Promise.all(Array.from({ length: 20 }, () =>
      slow_client(bridge.url, { localAddress: '127.0.0.2', limitMs: 1000 })));
    assert.equal(held.filter((ms) => ms >= 1000).length, 8, `held for: ${held}`);
    // Another address is not held back by the first one's connections.
    const others = await Promise.all(Array.from({ length: 8 }, () =>
      slow_client(bridge.url, { localAddress: '127.0.0.3', limitMs: 500 })));
    assert.ok(others.every((ms) => ms >= 500), `held for: ${others}`);
  } finally {
    await bridge.stop();
  }
});

test('thousands of slow clients keep a real visitor out of the page for seconds at most', async () => {
  const CONNECTIONS = 4200, ADDRESSES = 168, ATTACK_MS = 20000;
  // As many descriptors as the bridge's unit gives it: fewer than the
  // slow clients, so that holding them for nothing would keep out everyone.
  const bridge = await start_bridge({}, ['prlimit', '--nofile=4096:4096', '--']);
  try {
    let open = 0, tried = 0;
    const until = Date.now() + ATTACK_MS;
    // Each slow client opens again as soon as the bridge closes it, from
    // the same address, as a slow-loris attacker does.
    const attackers = Array.from({ length: CONNECTIONS }, async (unused, i) => {
      const localAddress = `127.0.1.${2 + (i % ADDRESSES)}`;
      while (Date.now() < until) {
        ++tried;
        ++open;
        await slow_client(bridge.url, { localAddress, start: 'GET / HTTP/1.1\r\nX-A: ', every: 2000, limitMs: until - Date.now() });
        --open;
      }
    });
    // The visitor asks for the page every quarter second; the longest
    // stretch between two pages it got is how long it was kept out.
    let lastPage = Date.now(), keptOut = 0, pages = 0, peakOpen = 0;
    await sleep(500);
    while (Date.now() < until) {
      peakOpen = Math.max(peakOpen, open);
      const status = await Promise.race([request_status(bridge.url, { headers: { Host: bridge.url.host } }), sleep(2000).then(() => 0)]);
      if (status === 200) {
        keptOut = Math.max(keptOut, Date.now() - lastPage);
        lastPage = Date.now();
        ++pages;
      }
      await sleep(250);
    }
    keptOut = Math.max(keptOut, Date.now() - lastPage);
    await Promise.all(attackers);
    console.log(`FIGURE web: slow-loris, ${CONNECTIONS} clients at once (${tried} connections in ${ATTACK_MS} ms, ${
      peakOpen} open at the peak), a real visitor kept out ${keptOut} ms at most, ${pages} pages served to it`);
    assert.ok(keptOut <= 15000, `the visitor was kept out for ${keptOut} ms`);
    assert.equal(bridge.child.exitCode, null, 'the bridge still runs');
  } finally {
    await bridge.stop();
  }
});
