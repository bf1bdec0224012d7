'use strict';
// Two boards on one host, at once, each set up from the shipped templates
// for a further board: the web page as morvex-web@BOARD.service runs the
// bridge, and telnet as morvex-telnet-BOARD@.service runs telnetd (whose -E
// command line is the only way a board reaches the door, since telnetd
// clears the environment). A caller of each board by each recipe gives a
// whole application at the same time; each lands in its own board's spool,
// and each caller's closing screen names its own board.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR  the door wrapper to run (required)
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const { fromWeb, start_bridge, open_session, screen_text, wait_for_text, spool_files } = require('./web_bridge');

const SOURCE = path.resolve(__dirname, '../..');
const DOOR = process.env.MORVEX_DOOR;
const TELNETD = '/usr/sbin/telnetd';
const RECEIVED = 'Your application has been received and is with Morvex now.';
const ESSAY_PROMPT = 'Now, tell us why you want to join Morvex';
const BOARDS = { north: 'North Abyss', south: 'South Abyss' };

// The lines of a unit that start with `key=`, without it, BOARD (or %i)
// made `board` and the host's paths moved under `root`.
function unit_values(file, key, board, root) {
  return fs.readFileSync(file, 'utf8').split('\n')
    .filter((line) => line.startsWith(`${key}=`))
    .map((line) => line.slice(key.length + 1).replaceAll('BOARD', board).replaceAll('%i', board)
      .replaceAll('/var/lib/morvex-apply/', `${root}/var/`).replaceAll('/etc/morvex-apply/', `${root}/etc/`));
}

// A command line split into words as systemd splits it: double quotes hold
// a word together.
function words(line) {
  return [...line.matchAll(/"([^"]*)"|(\S+)/g)].map((m) => m[1] ?? m[2]);
}

// The board's settings and spool, where its units name them.
function make_board(root, board) {
  fs.mkdirSync(`${root}/etc`, { recursive: true });
  fs.writeFileSync(`${root}/etc/${board}.conf`, `board_name = ${BOARDS[board]}\n`);
  fs.mkdirSync(`${root}/var/${board}/applications`, { recursive: true });
  return `${root}/var/${board}/applications`;
}

// The board's web bridge: the template's environment, the build's door on a free port.
async function web_board(root, board) {
  const settings = {};
  for (const value of unit_values(path.join(SOURCE, 'web/morvex-web@.service'), 'Environment', board, root)) {
    const at = value.indexOf('=');
    settings[value.slice(0, at)] = value.slice(at + 1);
  }
  assert.equal(settings.MORVEX_SPOOL, `${root}/var/${board}/applications`, 'the web template names the board\'s spool');
  assert.equal(settings.MORVEX_CONFIG, `${root}/etc/${board}.conf`, 'the web template names the board\'s settings');
  return start_bridge({ ...settings, MORVEX_WEB_PORT: '0', MORVEX_WEB_DOOR: DOOR });
}

// A telnet caller of the board: a connection handed to the command line of
// the board's service template, as its socket would hand it, and a
// terminal at the other end that speaks as a BBS terminal does and draws
// on an 80x25 screen.
async function telnet_board(root, board) {
  const [execStart] = unit_values(path.join(SOURCE, 'hosting/telnet/board/morvex-telnet-BOARD@.service'), 'ExecStart', board, root);
  const argv = words(execStart.replace(/^-/, ''));
  assert.equal(argv[0], '/usr/local/libexec/morvex-apply/morvex-telnet-guard');
  argv[0] = path.join(SOURCE, 'hosting/telnet/morvex-telnet-guard');
  argv[argv.length - 1] = argv[argv.length - 1].replace('/usr/local/bin/morvex-door', DOOR);
  assert.ok(argv.includes(TELNETD), 'the board\'s service runs telnetd');

  const server = net.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const accepted = new Promise((r) => server.once('connection', r));
  const client = net.connect(server.address().port, '127.0.0.1');
  const connection = await accepted;
  server.close();
  const child = spawn(argv[0], argv.slice(1), { stdio: [connection, connection, connection], env: { PATH: '/usr/bin:/bin' }, detached: true });
  connection.destroy();

  const { Terminal } = fromWeb('@xterm/headless');
  const caller = { screen: new Terminal({ cols: 80, rows: 25, allowProposedApi: true }), received: [], child };
  const IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
  const BINARY = 0, SGA = 3, TTYPE = 24, NAWS = 31;
  const ours = new Set([BINARY, SGA, TTYPE, NAWS]);
  let state = 'data', verb = 0, sub = [];
  client.on('data', (bytes) => {
    const data = [];
    for (const byte of bytes) {
      if (state === 'data') {
        if (byte === IAC) state = 'iac'; else data.push(byte);
      } else if (state === 'iac') {
        if (byte === IAC) { data.push(byte); state = 'data'; }
        else if (byte === SB) { sub = []; state = 'sb'; }
        else if (byte >= WILL) { verb = byte; state = 'option'; }
        else state = 'data';
      } else if (state === 'option') {
        if (verb === DO) {
          client.write(Buffer.from([IAC, ours.has(byte) ? WILL : WONT, byte]));
          if (byte === NAWS) client.write(Buffer.from([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE]));
        } else if (verb === WILL) {
          client.write(Buffer.from([IAC, ours.has(byte) || byte === 1 ? DO : DONT, byte]));
        }
        state = 'data';
      } else if (state === 'sb') {
        if (byte === IAC) state = 'sb-iac'; else sub.push(byte);
      } else if (state === 'sb-iac') {
        if (byte === SE) {
          if (sub[0] === TTYPE && sub[1] === 1) {
            client.write(Buffer.concat([Buffer.from([IAC, SB, TTYPE, 0]), Buffer.from('ansi'), Buffer.from([IAC, SE])]));
          }
          state = 'data';
        } else { sub.push(byte); state = 'sb'; }
      }
    }
    if (data.length) {
      caller.received.push(Buffer.from(data));
      caller.screen.write(Buffer.from(data).toString('latin1'));
    }
  });
  // A terminal's answers (the cursor position it is asked for) go back.
  caller.screen.onData((text) => client.write(Buffer.from(text, 'latin1')));
  caller.send = (text) => client.write(text.replaceAll('\r', '\r\0'));
  caller.close = async () => {
    client.destroy();
    if (child.exitCode === null) {
      const ended = new Promise((r) => child.once('exit', r));
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone already */ }
      await ended;
    }
    caller.screen.dispose();
  };
  return caller;
}

// A whole artist's application, typed as a caller types it.
async function apply(caller) {
  await wait_for_text(caller, 'A P P L i C A T i O N');
  caller.send('\rab\r');
  await wait_for_text(caller, 'What is your real name?');
  caller.send('Ann Other\r');
  for (const text of ['annie', '1975-04-01', '555-0100', '', 'Row 1', 'Springfield', 'USA', 'ann@example.org',
    '486-33', '14.4k', 'VGA 640x480']) caller.send(`${text}\r`);
  caller.send('nnn');
  for (let i = 1; i <= 5; ++i) caller.send(`answer ${i}\r`);
  await wait_for_text(caller, ESSAY_PROMPT);
  caller.send('Why I want to join:\rart, mostly.\r\x1a');
  await wait_for_text(caller, RECEIVED);
  return screen_text(caller);
}

test('two boards over telnet and the web at once, each application in its own board\'s spool', async () => {
  assert.ok(DOOR && fs.existsSync(DOOR), 'MORVEX_DOOR must name the built door wrapper');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'morvex-boards-'));
  const spools = {};
  const bridges = [];
  const callers = [];
  try {
    for (const board of Object.keys(BOARDS)) spools[board] = make_board(root, board);
    const calls = [];
    for (const board of Object.keys(BOARDS)) {
      const bridge = await web_board(root, board);
      bridges.push(bridge);
      const web = await open_session(bridge.url);
      const telnet = await telnet_board(root, board);
      callers.push(web, telnet);
      calls.push({ board, recipe: 'web', caller: web }, { board, recipe: 'telnet', caller: telnet });
    }
    const closing = await Promise.all(calls.map((c) => apply(c.caller)));
    calls.forEach((c, i) => {
      const other = Object.keys(BOARDS).find((b) => b !== c.board);
      assert.ok(closing[i].includes(BOARDS[c.board]), `the ${c.recipe} caller of ${c.board} is told of ${BOARDS[c.board]}:\n${closing[i]}`);
      assert.ok(!closing[i].includes(BOARDS[other]), `the ${c.recipe} caller of ${c.board} is not told of ${BOARDS[other]}`);
    });
    for (const board of Object.keys(BOARDS)) {
      const files = spool_files(spools[board]).filter((f) => f.endsWith('/ab-art.app'));
      assert.equal(files.length, 2, `${board}'s spool holds its web and its telnet application: ${files}`);
      // The same keys by either recipe make the same file.
      const [web, telnet] = files.map((f) => fs.readFileSync(path.join(spools[board], f)));
      assert.ok(web.includes('Ann Other') && web.includes('art, mostly.'), `${board}'s application is whole`);
      assert.deepEqual(web, telnet);
    }
  } finally {
    for (const c of callers) await (c.close ? c.close() : (c.terminate(), c.closed));
    for (const b of bridges) await b.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
