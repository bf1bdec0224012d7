'use strict';
// The page itself in headless Chromium: what a first and a second visit
// fetch over the wire, the renderer it draws the credits with (WebGL only
// after the first frame, and only where the browser has WebGL2), the
// text-only page (?plain) and what its door is told, and an accessibility
// audit (axe-core) of both pages.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR      the door wrapper to run (required)
//   MORVEX_CHROMIUM  the browser (default /usr/bin/chromium)
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { fromWeb, start_bridge, open_session } = require('./web_bridge');

const CHROMIUM = process.env.MORVEX_CHROMIUM || '/usr/bin/chromium';
const TIMEOUT_MS = 20000;
const TITLE = 'A P P L i C A T i O N  G E N E R A T O R';
// What a visit may cost over the wire besides the WebSocket: everything
// before the program's first frame on a first visit, and the whole of a
// second one.
const FIRST_VISIT_BYTES = 110000;
const SECOND_VISIT_BYTES = 2048;

// The door of the text-only tests: it writes down its environment, says two
// lines as the plain run would and waits for the hang-up.
const STAND_IN_LINES = ['Morvex, the application in plain text.', '1. Artist'];
function stand_in_door(dir) {
  const door = path.join(dir, 'door');
  fs.writeFileSync(door, `#!/bin/sh\nenv >"${dir}/env.$$"\nprintf '%s\\r\\n' ${
    STAND_IN_LINES.map((line) => `'${line}'`).join(' ')}\nexec cat >/dev/null\n`, { mode: 0o755 });
  return door;
}

let bridge, standIn, standInDir, browser;

before(async () => {
  assert.ok(fs.existsSync(CHROMIUM), `no browser at ${CHROMIUM}: run tools/install-hosting-deps.sh`);
  bridge = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '4' });
  standInDir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvex-web-door-'));
  standIn = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '4', MORVEX_WEB_DOOR: stand_in_door(standInDir) });
  // A page fetched before its files are at their best brotli form would
  // weigh a few kilobytes more than any visitor's.
  await bridge.wait_for_log(/^the page's files are at their smallest$/);
  await standIn.wait_for_log(/^the page's files are at their smallest$/);
  const { chromium } = fromWeb('playwright-core');
  // SwiftShader gives headless Chromium WebGL2.
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (bridge) await bridge.stop();
  if (standIn) await standIn.stop();
  if (standInDir) fs.rmSync(standInDir, { recursive: true, force: true });
});

// ---------------------------------------------------------------------------

// Whether any row of the page's terminal holds `text`, waited for.
async function wait_for_text(page, text) {
  await page.waitForFunction((wanted) => {
    const term = window.term;
    if (!term) return false;
    for (let y = 0; y < term.rows; ++y) if (term.buffer.active.getLine(y).translateToString().includes(wanted)) return true;
    return false;
  }, text, { timeout: TIMEOUT_MS, polling: 20 });
}

// The bytes each address of `page` took over the wire, headers included,
// as Chromium's network layer counts them: a file from the cache costs
// none, and the WebSocket is no such request.
async function wire_bytes(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  const urls = new Map();
  const bytes = new Map();
  cdp.on('Network.requestWillBeSent', (event) => urls.set(event.requestId, new URL(event.request.url).pathname));
  cdp.on('Network.loadingFinished', (event) => {
    const url = urls.get(event.requestId);
    bytes.set(url, (bytes.get(url) || 0) + event.encodedDataLength);
  });
  return bytes;
}
const total = (bytes) => [...bytes.values()].reduce((sum, n) => sum + n, 0);

// When the page's scripts asked for each of its files, in the page's clock.
function fetched_at(page) {
  return page.evaluate(() => Object.fromEntries(performance.getEntriesByType('resource')
    .map((entry) => [new URL(entry.name).pathname, entry.startTime])));
}

// Makes the page of `context` find no WebGL2, as a browser without it would.
function without_webgl2(context) {
  return context.addInitScript(() => {
    const get_context = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : get_context.call(this, kind, ...rest);
    };
  });
}

// The browser's animation frames and the terminal's renders, from the
// page's start, for the frames per second of the credits.
function record_frames(context) {
  return context.addInitScript(() => {
    window.morvexFrames = [];
    window.morvexRenders = [];
    const frame = (at) => {
      window.morvexFrames.push(at);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const hook = () => {
      if (window.term) window.term.onRender(() => window.morvexRenders.push(performance.now()));
      else setTimeout(hook, 1);
    };
    hook();
  });
}

// ---------------------------------------------------------------------------

test('a first visit fetches the page with WebGL after the first frame; a second only revalidates the page', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const visits = [];
  for (let visit = 1; visit <= 2; ++visit) {
    const page = await context.newPage();
    const bytes = await wire_bytes(page);
    await page.goto(bridge.url.href);
    await wait_for_text(page, TITLE);
    await page.waitForFunction(() => window.morvexTimings.webgl > 0, null, { timeout: TIMEOUT_MS });
    const timings = await page.evaluate(() => window.morvexTimings);
    const asked = await fetched_at(page);
    visits.push({ bytes, timings, asked });
    await page.close();
  }

  const [first, second] = visits;
  const webgl = [...first.bytes.keys()].filter((url) => /^\/addon-webgl\.[0-9a-f]{12}\.js$/.test(url));
  assert.equal(webgl.length, 1, `the WebGL add-on, fetched once: ${[...first.bytes.keys()]}`);
  assert.ok(first.asked[webgl[0]] > first.timings.firstFrame,
    `the add-on asked for at ${first.asked[webgl[0]]} ms, after the first frame at ${first.timings.firstFrame} ms`);
  assert.ok(first.timings.webgl > first.timings.firstFrame);
  const beforeFrame = total(first.bytes) - first.bytes.get(webgl[0]);
  assert.ok(beforeFrame <= FIRST_VISIT_BYTES, `first visit, before the first frame: ${beforeFrame} bytes`);

  // Every file but the page itself comes from the browser's cache unasked.
  assert.deepEqual([...second.bytes].filter(([url, n]) => url !== '/' && n > 0), []);
  assert.ok(second.bytes.get('/') > 0, 'the page is asked again');
  assert.ok(total(second.bytes) <= SECOND_VISIT_BYTES, `second visit: ${total(second.bytes)} bytes`);
  console.log(`FIGURE web: first visit over the wire, before the first frame: ${beforeFrame} bytes`);
  console.log(`FIGURE web: first visit over the wire, the WebGL add-on after the first frame included: ${
    total(first.bytes)} bytes (the add-on ${first.bytes.get(webgl[0])})`);
  console.log(`FIGURE web: second visit over the wire: ${total(second.bytes)} bytes`);
  await context.close();
});

test('the credits\' sweep drawn in the DOM without WebGL2, on WebGL with it: frames per second of each', async () => {
  const cases = [
    { renderer: 'WebGL', webgl2: true },
    { renderer: 'DOM', webgl2: false },
  ];
  for (const c of cases) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    if (!c.webgl2) await without_webgl2(context);
    await record_frames(context);
    const page = await context.newPage();
    const bytes = await wire_bytes(page);
    await page.goto(bridge.url.href);
    await wait_for_text(page, TITLE);
    // From the first frame drawn by the renderer under test to the menu.
    const seen = await page.evaluate(() => {
      const end = performance.now();
      const { firstFrame, webgl } = window.morvexTimings;
      const from = webgl || firstFrame;
      const within = (list) => list.filter((at) => at >= from && at <= end);
      const frames = within(window.morvexFrames);
      let longest = 0;
      for (let i = 1; i < frames.length; ++i) longest = Math.max(longest, frames[i] - frames[i - 1]);
      const seconds = (end - from) / 1000;
      return {
        webgl,
        canvas: document.querySelector('.xterm-screen canvas') !== null,
        seconds,
        fps: frames.length / seconds,
        renders: within(window.morvexRenders).length / seconds,
        longest,
      };
    });
    const fetchedWebgl = [...bytes.keys()].some((url) => url.startsWith('/addon-webgl.'));
    assert.equal(fetchedWebgl, c.webgl2, `${c.renderer}: the add-on fetched`);
    assert.equal(seen.canvas, c.webgl2, `${c.renderer}: the screen drawn on a canvas`);
    assert.equal(seen.webgl > 0, c.webgl2, `${c.renderer}: WebGL took over`);
    console.log(`FIGURE web: the credits' sweep with the ${c.renderer} renderer (${seen.seconds.toFixed(2)} s): ${
      seen.fps.toFixed(1)} frames per second, ${seen.renders.toFixed(1)} renders per second, longest frame ${
      seen.longest.toFixed(1)} ms`);
    await context.close();
  }
});

// The environment the stand-in door with process id `pid` was started
// with, as its `env` wrote it.
function door_environment(pid) {
  const env = {};
  for (const line of fs.readFileSync(path.join(standInDir, `env.${pid}`), 'utf8').split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) env[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return env;
}

// The variables `env` has that `base` has not, or has otherwise.
function added(env, base) {
  return Object.fromEntries(Object.entries(env).filter(([name, value]) => base[name] !== value));
}

// The log line of the first session the stand-in bridge started after its
// log line `from`, and the door's process id in it.
async function session_started(from) {
  const until = Date.now() + TIMEOUT_MS;
  for (;;) {
    const line = standIn.log.slice(from).find((l) => /^session \d+ started: door pid \d+/.test(l));
    if (line) return { line, pid: Number(/door pid (\d+)/.exec(line)[1]) };
    assert.ok(Date.now() < until, `no session started; the log:\n${standIn.log.join('\n')}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

test('the text-only link opens the page in screen reader mode, and its door is told MORVEX_MODE=plain', async () => {
  const page = await browser.newPage();
  let from = standIn.log.length;
  await page.goto(standIn.url.href);
  await wait_for_text(page, STAND_IN_LINES[1]);
  const full = await session_started(from);
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), false);

  from = standIn.log.length;
  await page.getByRole('link', { name: 'Text only' }).click();
  await page.waitForURL((url) => url.search === '?plain');
  await wait_for_text(page, STAND_IN_LINES[1]);
  const plain = await session_started(from);
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), true);
  // What a screen reader is given: the lines as text, beside the picture.
  await page.waitForFunction((lines) => {
    const tree = document.querySelector('.xterm-accessibility-tree');
    return tree !== null && lines.every((line) => tree.textContent.includes(line));
  }, STAND_IN_LINES, { timeout: TIMEOUT_MS });
  assert.equal(await page.evaluate(() => window.morvexTimings.webgl), 0, 'no WebGL for a page of text');

  await page.getByRole('link', { name: 'Full screen' }).click();
  await page.waitForURL((url) => url.search === '');
  await wait_for_text(page, STAND_IN_LINES[1]);
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), false);
  await page.close();

  assert.equal(door_environment(full.pid).MORVEX_MODE, undefined);
  assert.deepEqual(added(door_environment(plain.pid), door_environment(full.pid)), { MORVEX_MODE: 'plain' });
  assert.match(plain.line, /, text only$/);
  assert.doesNotMatch(full.line, /text only/);
});

test('of a session\'s request only the word plain reaches the door, as MORVEX_MODE=plain', async () => {
  const WebSocket = fromWeb('ws');
  // The session's address as a browser (or anyone) may ask for it, and what
  // its door gets over a session of the full-screen page.
  const cases = [
    { target: '/session', added: {} },
    { target: '/session?plain', added: { MORVEX_MODE: 'plain' } },
    { target: '/session?plain=no', added: { MORVEX_MODE: 'plain' } },
    { target: '/session?mode=plain', added: {} },
    { target: '/session?PLAIN', added: {} },
    { target: '/session?plain&MORVEX_MODE=full&MORVEX_SPOOL=/tmp&LD_PRELOAD=/tmp/x.so&TERM=dumb&PATH=/tmp',
      added: { MORVEX_MODE: 'plain' } },
  ];
  const environments = [];
  for (const c of cases) {
    const from = standIn.log.length;
    const ws = new WebSocket(`ws://${standIn.url.host}${c.target}`, { origin: standIn.url.origin });
    const received = [];
    ws.on('message', (data) => received.push(data));
    const closed = new Promise((resolve) => ws.on('close', resolve));
    await new Promise((resolve, reject) => {
      ws.on('open', resolve);
      ws.on('error', reject);
    });
    const until = Date.now() + TIMEOUT_MS;
    while (!Buffer.concat(received).includes(STAND_IN_LINES[1])) {
      assert.ok(Date.now() < until, `${c.target}: the door said nothing`);
      await new Promise((r) => setTimeout(r, 10));
    }
    const { pid } = await session_started(from);
    environments.push(door_environment(pid));
    ws.close();
    await closed;
  }
  cases.forEach((c, i) => assert.deepEqual(added(environments[i], environments[0]), c.added, c.target));
});

// The page's violations of WCAG 2.x level A and AA as axe-core finds them,
// and the rules it checked the page with and found kept; with `picture`,
// what the terminal draws in the page's DOM is left out: the program's
// screen in the VGA colours as the program chose them (dark grey on black
// among them), not the page's own text.
async function audit(page, picture) {
  // Through the browser's developer protocol, which the page's own policy
  // (scripts of its own origin only) does not stop.
  await page.evaluate(fs.readFileSync(fromWeb.resolve('axe-core/axe.min.js'), 'utf8'));
  return page.evaluate(async (picture) => {
    const results = await window.axe.run(picture ? { exclude: [['.xterm-rows']] } : document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'] },
    });
    return {
      violations: results.violations.map((v) => `${v.id} (${v.impact}): ${v.help}: ${
        v.nodes.map((n) => n.target.join(' ')).join(', ')}`),
      passes: results.passes.map((p) => p.id),
    };
  }, picture);
}

test('the page and the text-only page pass an accessibility audit, level A and AA', async () => {
  const cases = [
    { what: 'the page, WebGL drawing the menu', server: () => bridge, search: '', ready: TITLE, webgl2: true },
    { what: 'the page drawn in the DOM', server: () => bridge, search: '', ready: TITLE, webgl2: false },
    { what: 'the text-only page', server: () => standIn, search: '?plain', ready: STAND_IN_LINES[1], webgl2: false },
  ];
  for (const c of cases) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    if (!c.webgl2) await without_webgl2(context);
    const page = await context.newPage();
    await page.goto(new URL(c.search, c.server().url).href);
    await wait_for_text(page, c.ready);
    if (c.webgl2) await page.waitForFunction(() => window.morvexTimings.webgl > 0, null, { timeout: TIMEOUT_MS });
    // The text-only page's lines are its text: they are audited too.
    const { violations, passes } = await audit(page, c.search === '');
    assert.deepEqual(violations, [], c.what);
    // Rules that found something to check and found it right: the audit
    // saw the page's language, title, text and link.
    for (const rule of ['html-has-lang', 'document-title', 'color-contrast', 'link-name']) {
      assert.ok(passes.includes(rule), `${c.what}: ${rule} among ${passes}`);
    }
    await context.close();
  }
});

// Whether any line of the page's terminal, scrolled off or not, holds `text`.
async function wait_for_line(page, text) {
  await page.waitForFunction((wanted) => {
    const buffer = window.term && window.term.buffer.active;
    if (!buffer) return false;
    for (let y = 0; y < buffer.length; ++y) if (buffer.getLine(y).translateToString().includes(wanted)) return true;
    return false;
  }, text, { timeout: TIMEOUT_MS, polling: 20 });
}

test('the text-only page takes a whole application in screen reader mode, the same file as the full screen', async () => {
  const page = await browser.newPage();
  await page.goto(new URL('?plain', bridge.url).href);
  await wait_for_line(page, 'Q. Quit');
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), true);
  const answer = async (text) => {
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
  };
  await page.keyboard.type('1');
  await answer('ab');
  await wait_for_line(page, 'What is your real name?');
  // The same answers as the full-screen test in web_browser_test.js, and its
  // essay as it stands once edited there; but 'Cafe' for its 'Café', whose
  // é the browser's text input does not hand to xterm.js in screen reader
  // mode when typed as Playwright types it.
  for (const text of ['Ann Other', 'annie', '1975-04-01', '555-0100', '', 'Cafe Row 1', 'Springfield', 'USA',
    'ann@example.org', '486-33', '14.4k', 'VGA 640x480']) {
    await answer(text);
  }
  await page.keyboard.type('nnn');
  for (let i = 1; i <= 5; ++i) await answer(`answer ${i}`);
  await wait_for_line(page, 'Line 1:');
  for (const line of ['Say: Hello world', 'Second r', 'yz', '']) await answer(line);
  await wait_for_line(page, 'Press any key to return to the menu.');
  // What a screen reader is given: the lines as text.
  await page.waitForFunction((line) => {
    const tree = document.querySelector('.xterm-accessibility-tree');
    return tree !== null && tree.textContent.includes(line);
  }, 'Press any key to return to the menu.', { timeout: TIMEOUT_MS });
  await page.keyboard.press('Space');
  await page.keyboard.press('Escape');
  await wait_for_line(page, 'Thank you for applying!');
  await page.close();
  const golden = Buffer.from(fs.readFileSync(path.join(__dirname, 'fixtures/ab-art.app')).toString('latin1')
    .replace('Caf\x82 Row', 'Cafe Row'), 'latin1');
  const sessions = fs.readdirSync(bridge.spool).filter((name) => !name.startsWith('.'));
  const files = sessions.map((s) => path.join(bridge.spool, s, 'ab-art.app')).filter((f) => fs.existsSync(f));
  assert.equal(files.length, 1, `one ab-art.app among ${sessions}`);
  assert.deepEqual(fs.readFileSync(files[0]), golden);
});
