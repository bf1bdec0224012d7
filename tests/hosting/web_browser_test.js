'use strict';
// The program in a real browser: headless Chromium loads the page from the
// web bridge, which runs the door wrapper from the build on a pseudo-terminal.
// The keys are pressed on the browser's keyboard, the screen is read from
// the page's terminal, and the files are read from the bridge's spool.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR            the door wrapper to run (required)
//   MORVEX_WEB_SCREENSHOT  where to save a picture of the menu (optional)
//   MORVEX_CHROMIUM        the browser (default /usr/bin/chromium)
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const http = require('node:http');
const net = require('node:net');
const crypto = require('node:crypto');
const zlib = require('node:zlib');

const { fromWeb, start_bridge, page_files } = require('./web_bridge');

const CHROMIUM = process.env.MORVEX_CHROMIUM || '/usr/bin/chromium';
const SCREEN_TIMEOUT_MS = 20000;

const TITLE = 'A P P L i C A T i O N  G E N E R A T O R';
const ESSAY_PROMPT = 'Now, tell us why you want to join Morvex';
// Hosted, as every session of the wrapper is: the group has the application.
const RECEIVED = 'Your application has been received and is with Morvex now.';
const FAREWELL = 'thank you for applying!';
const BUTTON_COLUMNS = [4, 15, 28, 39, 49, 61];
// What the whole application below must leave: written with the same labels
// and answers as the pty tests' golden files, in code page 437 with CR LF.
const GOLDEN = fs.readFileSync(path.join(__dirname, 'fixtures/ab-art.app'));

// ---------------------------------------------------------------------------
// The bridge, on a free port of 127.0.0.1 with a spool of its own; one
// session at a time, so that the cap can be seen.

let bridge, browser, spool, address, log, files;

function wait_for_log(pattern) {
  return bridge.wait_for_log(pattern, SCREEN_TIMEOUT_MS);
}

// The file a session left, found in the one session directory holding it.
function spool_file(name) {
  const found = fs.readdirSync(spool).filter((dir) => fs.existsSync(path.join(spool, dir, name)));
  assert.equal(found.length, 1, `sessions holding ${name}: ${found}`);
  return fs.readFileSync(path.join(spool, found[0], name));
}

before(async () => {
  assert.ok(fs.existsSync(CHROMIUM), `no browser at ${CHROMIUM}: run tools/install-hosting-deps.sh`);
  bridge = await start_bridge();
  ({ spool, log } = bridge);
  address = bridge.url.href;
  files = await page_files(address);
  const { chromium } = fromWeb('playwright-core');
  // SwiftShader gives headless Chromium the WebGL that the terminal's own
  // block and line glyphs are drawn with.
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (bridge) await bridge.stop();
});

// ---------------------------------------------------------------------------
// The page's terminal, read through the Terminal object the page exposes.

function screen_text(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const rows = [];
    for (let y = 0; y < window.term.rows; ++y) rows.push(buffer.getLine(y).translateToString(true));
    return rows.join('\n');
  });
}

async function wait_for_text(page, text, timeout = SCREEN_TIMEOUT_MS) {
  try {
    await page.waitForFunction(
      (wanted) => {
        const buffer = window.term && window.term.buffer.active;
        if (!buffer) return false;
        for (let y = 0; y < window.term.rows; ++y) if (buffer.getLine(y).translateToString().includes(wanted)) return true;
        return false;
      },
      text,
      { timeout, polling: 50 },
    );
  } catch {
    assert.fail(`'${text}' never showed; the screen:\n${await screen_text(page)}`);
  }
}

// The menu with the button of `role` raised: its middle row on light grey,
// ANSI white, which the page's theme shows as VGA light grey.
async function wait_for_menu(page, role) {
  await wait_for_text(page, TITLE);
  try {
    await page.waitForFunction(
      ({ role, columns }) => {
        const line = window.term.buffer.active.getLine(21);
        const raised = columns.map((x) => {
          const cell = line.getCell(x + 3);
          return cell.isBgPalette() && cell.getBgColor() === 7;
        });
        return raised.filter(Boolean).length === 1 && raised[role - 1];
      },
      { role, columns: BUTTON_COLUMNS },
      { timeout: SCREEN_TIMEOUT_MS, polling: 50 },
    );
  } catch {
    assert.fail(`the menu never showed role ${role} raised; the screen:\n${await screen_text(page)}`);
  }
}

async function open_page() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(address);
  return page;
}

async function answer(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// ---------------------------------------------------------------------------

test('a whole application typed in the browser leaves its file in the spool', async () => {
  const page = await open_page();
  await wait_for_text(page, 'Coded by Quenwick [Morvex]');
  await wait_for_menu(page, 1);
  // WebGL takes over after the first frame: the menu in the picture below
  // is drawn with the terminal's own block and line glyphs.
  await page.waitForFunction(() => window.morvexTimings.webgl > 0, null, { timeout: SCREEN_TIMEOUT_MS });
  const timings = await page.evaluate(() => window.morvexTimings);
  const renderer = await page.evaluate(() => document.querySelector('.xterm-screen canvas') !== null);
  assert.ok(renderer, 'the terminal draws on a canvas, where its own block glyphs are drawn');
  if (process.env.MORVEX_WEB_SCREENSHOT) await page.screenshot({ path: process.env.MORVEX_WEB_SCREENSHOT });

  await press(page, 'ArrowLeft');
  await wait_for_menu(page, 6);
  await press(page, 'ArrowRight');
  await wait_for_menu(page, 1);
  await press(page, 'Enter');
  await answer(page, 'ab');
  await wait_for_text(page, 'What is your real name?');
  await page.keyboard.type('Ann Otg');
  await press(page, 'Backspace');
  await answer(page, 'her');
  for (const text of ['annie', '1975-04-01', '555-0100', '', 'Café Row 1', 'Springfield', 'USA', 'ann@example.org',
    '486-33', '14.4k', 'VGA 640x480']) {
    await answer(page, text);
  }
  await page.keyboard.type('nnn');  // not a sysop, no programmer, in no group
  for (let i = 1; i <= 5; ++i) await answer(page, `answer ${i}`);
  await wait_for_text(page, ESSAY_PROMPT);

  // The essay in insert mode, then overwriting after Insert.
  await page.keyboard.type('Hello world');
  await press(page, 'Home');
  await page.keyboard.type('Say: ');
  await press(page, 'End', 'Enter');
  await page.keyboard.type('second row');
  await press(page, 'Backspace', 'Backspace', 'Insert', 'Home');
  await page.keyboard.type('S');
  await press(page, 'Enter');
  await page.keyboard.type('xyz');
  await press(page, 'Home', 'Delete');
  await wait_for_text(page, 'Say: Hello world');
  await press(page, 'Control+z');
  await wait_for_text(page, RECEIVED);
  await press(page, 'Space');
  await wait_for_menu(page, 1);
  await press(page, 'Escape');
  await wait_for_text(page, FAREWELL);

  const [, status, toBrowser, fromBrowser] = await wait_for_log(
    /^session 1 ended: status (\d+), (\d+) bytes to the browser, (\d+) from it/,
  );
  assert.equal(Number(status), 0);
  assert.deepEqual(spool_file('ab-art.app'), GOLDEN);
  const said = await page.locator('#status').textContent({ timeout: SCREEN_TIMEOUT_MS });
  assert.match(said, /ended/);
  console.log(`FIGURE web: from page load, WebSocket open at ${timings.open.toFixed(1)} ms, first frame at ${
    timings.firstFrame.toFixed(1)} ms, WebGL at ${timings.webgl.toFixed(1)} ms`);
  console.log(`FIGURE web: one whole application, ${toBrowser} bytes to the browser, ${fromBrowser} bytes from it`);
  await page.close();
});

test('a tab closed mid-application hangs up and keeps every answer given', async () => {
  const page = await open_page();
  await wait_for_menu(page, 1);
  await press(page, 'Enter');
  await answer(page, 'cd');
  await wait_for_text(page, 'What is your real name?');
  await answer(page, 'Ann Other');
  await answer(page, 'annie');
  await wait_for_text(page, 'What is your date of birth?');
  await page.close();

  const [, status] = await wait_for_log(/^session 2 ended: status (\d+)/);
  assert.equal(Number(status), 129, 'a hang-up, as the program reports it');
  // The answers so far and the label of the question being asked.
  const label = Buffer.from('DoB                 : ');
  assert.deepEqual(spool_file('cd-art.app'), GOLDEN.subarray(0, GOLDEN.indexOf(label) + label.length));
});

test('a second browser over the cap is told to try later; a resized window keeps the terminal at 80x25', async () => {
  const first = await open_page();
  await wait_for_menu(first, 1);
  const second = await open_page();
  assert.match(await second.locator('#status').textContent({ timeout: SCREEN_TIMEOUT_MS }), /busy, try later/);
  assert.equal(await second.evaluate(() => window.morvexTimings.firstFrame), 0, 'nothing of a session was sent');
  await second.close();

  const before = await first.evaluate(() => window.term.options.fontSize);
  await first.setViewportSize({ width: 640, height: 400 });
  await first.waitForFunction((size) => window.term.options.fontSize < size, before);
  assert.deepEqual(await first.evaluate(() => [window.term.cols, window.term.rows]), [80, 25]);
  const box = await first.locator('.xterm-screen').boundingBox();
  assert.ok(box.width <= 640 && box.height <= 400, `the terminal fits the window: ${JSON.stringify(box)}`);
  await wait_for_menu(first, 1);  // no notice of a small terminal: the program saw no resize
  await first.close();
  await wait_for_log(/^session 3 ended: status 129/);
});

test('the WebSocket refuses other sites and other paths', async () => {
  const WebSocket = fromWeb('ws');
  const url = new URL(address);
  const cases = [
    { what: 'another site', path: '/session', origin: 'http://evil.example', status: 403 },
    { what: 'our host on another port', path: '/session', origin: `http://${url.hostname}:1`, status: 403 },
    { what: 'no origin at all', path: '/session', origin: undefined, status: 403 },
    { what: 'another path', path: '/other', origin: url.origin, status: 404 },
  ];
  for (const c of cases) {
    const got = await new Promise((resolve) => {
      const ws = new WebSocket(`ws://${url.host}${c.path}`, c.origin ? { origin: c.origin } : {});
      ws.on('unexpected-response', (request, response) => resolve(response.statusCode));
      ws.on('open', () => {
        ws.terminate();
        resolve('open');
      });
      ws.on('error', () => {});
    });
    assert.equal(got, c.status, c.what);
  }
  assert.ok(log.filter((l) => /started/.test(l)).length === 3, 'no session started for any of them');
});

// One request as a client may write it, and the status code of the answer.
function raw_request(request_line) {
  return new Promise((resolve, reject) => {
    const url = new URL(address);
    const socket = net.connect(Number(url.port), url.hostname, () => {
      socket.write(`${request_line}\r\nHost: ${url.host}\r\nConnection: close\r\n\r\n`);
    });
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('data', (text) => { answer += text; });
    socket.on('end', () => resolve(Number(answer.split(' ')[1])));
    socket.on('error', reject);
  });
}

test('the server serves its page and nothing else, whatever the request', async () => {
  const script = files.find((name) => /^\/app\.[0-9a-f]{12}\.js$/.test(name));
  const cases = [
    { request: 'GET / HTTP/1.1', status: 200 },
    { request: 'GET /?plain HTTP/1.1', status: 200 },
    ...files.map((name) => ({ request: `GET ${name} HTTP/1.1`, status: 200 })),
    { request: `HEAD ${script} HTTP/1.1`, status: 200 },
    // The files go only under their hashed names.
    { request: 'GET /xterm.js HTTP/1.1', status: 404 },
    { request: 'GET /app.js HTTP/1.1', status: 404 },
    { request: `GET ${script.replace(/\.[0-9a-f]{12}\./, '.000000000000.')} HTTP/1.1`, status: 404 },
    { request: 'GET /../web/server.js HTTP/1.1', status: 404 },
    { request: 'GET /%2e%2e/server.js HTTP/1.1', status: 404 },
    { request: 'GET /public/index.html HTTP/1.1', status: 404 },
    { request: 'GET //[ HTTP/1.1', status: 404 },  // a target that is no URL
    { request: 'POST / HTTP/1.1', status: 405 },
  ];
  for (const c of cases) assert.equal(await raw_request(c.request), c.status, c.request);
  assert.equal(bridge.child.exitCode, null, 'the server still runs');
});

// One GET with the Accept-Encoding given, and `more` headers; the answer's
// status, headers and body as they came, undecoded.
function get_as(pathname, acceptEncoding, more = {}) {
  return new Promise((resolve, reject) => {
    const headers = { ...(acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding }), ...more };
    http.get(new URL(pathname, address), { headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

test('each page file goes in the smallest form the browser takes', async () => {
  // What a browser says it takes, and the coding it must get.
  const cases = [
    { accept: 'gzip, deflate, br, zstd', coding: 'br' },
    { accept: 'gzip, deflate', coding: 'gzip' },
    { accept: 'br;q=0, gzip;q=0.5', coding: 'gzip' },
    { accept: 'GZIP', coding: 'gzip' },
    { accept: '*', coding: 'br' },
    { accept: '*, br;q=0', coding: 'gzip' },
    { accept: 'gzip;q=0, br;q=0', coding: undefined },
    { accept: 'identity', coding: undefined },
    { accept: '', coding: undefined },
    { accept: undefined, coding: undefined },
  ];
  const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };
  const sizes = { identity: 0, gzip: 0, br: 0 };
  for (const pathname of ['/', ...files]) {
    const plain = (await get_as(pathname, undefined)).body;
    for (const c of cases) {
      const { headers, body } = await get_as(pathname, c.accept);
      const what = `${pathname} for Accept-Encoding ${JSON.stringify(c.accept)}`;
      assert.equal(headers['content-encoding'], c.coding, what);
      assert.match(headers.vary || '', /Accept-Encoding/, what);
      assert.equal(Number(headers['content-length']), body.length, what);
      assert.deepEqual(c.coding ? decode[c.coding](body) : body, plain, what);
      if (c.accept === 'gzip, deflate, br, zstd') sizes.br += body.length;
      if (c.accept === 'gzip, deflate') sizes.gzip += body.length;
      if (c.accept === undefined) sizes.identity += body.length;
    }
  }
  assert.ok(sizes.br < sizes.gzip && sizes.gzip < sizes.identity / 3, JSON.stringify(sizes));
  console.log(`FIGURE web: the page's files, ${sizes.identity} bytes as they are, ${sizes.gzip} gzip, ${sizes.br} brotli`);
});

test('the page is asked again each visit and answered 304 while unchanged; every other file is kept a year', async () => {
  assert.deepEqual(files.map((name) => name.replace(/\.[0-9a-f]{12}\./, '.')).sort(),
    ['/addon-webgl.js', '/app.css', '/app.js', '/xterm.css', '/xterm.js']);
  // Each file's name carries its content's hash: a changed file is a new
  // name, which a browser keeping the old one for a year has never seen.
  for (const name of files) {
    const { headers, body } = await get_as(name, undefined);
    assert.equal(headers['cache-control'], 'public, max-age=31536000, immutable', name);
    const hash = crypto.createHash('sha256').update(body).digest('hex').slice(0, 12);
    assert.equal(/\.([0-9a-f]{12})\./.exec(name)[1], hash, `${name} is named after its content`);
  }

  const page = await get_as('/', 'br');
  const etag = page.headers.etag;
  assert.match(etag || '', /^W\/"[0-9a-f]+"$/);
  assert.equal(page.headers['cache-control'], 'no-cache');
  // The page's If-None-Match, and whether the page is answered unchanged.
  const cases = [
    { ifNoneMatch: etag, status: 304 },
    { ifNoneMatch: etag.slice(2), status: 304 },
    { ifNoneMatch: `"0", ${etag}`, status: 304 },
    { ifNoneMatch: '*', status: 304 },
    { ifNoneMatch: '"0"', status: 200 },
    { ifNoneMatch: `${etag.slice(0, -2)}"`, status: 200 },
  ];
  for (const c of cases) {
    for (const accept of ['br', 'gzip', undefined]) {
      const answer = await get_as('/', accept, { 'If-None-Match': c.ifNoneMatch });
      const what = `If-None-Match ${c.ifNoneMatch}, Accept-Encoding ${accept}`;
      assert.equal(answer.status, c.status, what);
      assert.equal(answer.headers.etag, etag, what);
      assert.equal(answer.body.length > 0, c.status === 200, what);
    }
  }
});
