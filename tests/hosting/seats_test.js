'use strict';
// The door wrapper's cap on sessions at once, held across every recipe: a
// real sshd with the shipped drop-in, telnetd under the shipped guard, and
// the web bridge, all running the door wrapper of the build on one spool
// with one cap of 32. Idle callers of all three take the 32 seats; the 33rd
// caller on each recipe is told every line is busy; a session that ends, on
// any recipe, gives its seat to a caller on another.
//
// Settings, from the environment (ctest sets them):
//   MORVEX_DOOR  the door wrapper to run (required)
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const { start_bridge, open_session } = require('./web_bridge');
const { own_settings_file } = require('./own_settings.js');

const SOURCE = path.resolve(__dirname, '../..');
const DOOR = process.env.MORVEX_DOOR;
const CAP = 32;
const CREDITS = 'Coded by Quenwick';
const BUSY = 'Every line is busy, try later.';
const EX_TEMPFAIL = 75;
const WAIT_MS = 20000;

let bridge, sshd, telnet, dir;

async function until(what, done, timeout = WAIT_MS) {
  const deadline = Date.now() + timeout;
  while (!done()) {
    if (Date.now() > deadline) assert.fail(`${typeof what === 'function' ? what() : what} within ${timeout} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

function free_port() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function can_connect(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => {
      s.destroy();
      resolve(true);
    });
    s.on('error', () => resolve(false));
  });
}

// ---------------------------------------------------------------------------
// sshd with the shipped drop-in applied to the test's own user, as
// tests/hosting/ssh_server.cpp sets it up.

async function start_sshd(spool) {
  const keygen = (file) => execFileSync('/usr/bin/ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-C', '', '-f', file]);
  if (!fs.existsSync('/run/sshd')) fs.mkdirSync('/run/sshd', { mode: 0o755 });
  keygen(path.join(dir, 'host_key'));
  keygen(path.join(dir, 'client_key'));
  fs.copyFileSync(path.join(dir, 'client_key.pub'), path.join(dir, 'authorized_keys'));
  const user = os.userInfo().username;
  const drop_in = fs.readFileSync(path.join(SOURCE, 'hosting/ssh/morvex-apply.conf'), 'utf8')
    .replace(/^Match User apply,apply-\*$/m, `Match User ${user}`)
    .replace(/ForceCommand \/usr\/local\/bin\/morvex-door$/m, `ForceCommand ${DOOR}`);
  assert.match(drop_in, new RegExp(`^Match User ${user}$`, 'm'), 'the drop-in\'s Match line is no longer the one this test rewrites');
  assert.match(drop_in, new RegExp(`ForceCommand ${DOOR}`));
  fs.writeFileSync(path.join(dir, 'morvex-apply.conf'), drop_in);
  for (let attempt = 0; attempt < 5; ++attempt) {
    const port = await free_port();
    fs.writeFileSync(path.join(dir, 'sshd_config'), [
      `Include ${path.join(dir, 'morvex-apply.conf')}`,
      'ListenAddress 127.0.0.1',
      `Port ${port}`,
      `HostKey ${path.join(dir, 'host_key')}`,
      `PidFile ${path.join(dir, 'sshd.pid')}`,
      `AuthorizedKeysFile ${path.join(dir, 'authorized_keys')}`,
      'StrictModes no',
      'UsePAM no',
      'KbdInteractiveAuthentication no',
      'PermitRootLogin prohibit-password',
      `SetEnv MORVEX_SPOOL=${spool} MORVEX_CONFIG=${own_settings_file()} MORVEX_MAX_SESSIONS=${CAP}`,
      // Every caller at once: the cap under test is the wrapper's.
      'MaxStartups 100',
      '',
    ].join('\n'));
    const child = spawn('/usr/sbin/sshd', ['-D', '-e', '-f', path.join(dir, 'sshd_config')], {
      env: { PATH: '/usr/bin:/bin' }, stdio: ['ignore', 'ignore', 'pipe'],
    });
    let log = '';
    child.stderr.on('data', (text) => { log += text; });
    const deadline = Date.now() + 10000;
    while (child.exitCode === null && Date.now() < deadline) {
      if (await can_connect(port)) return { child, port, log: () => log };
      await new Promise((r) => setTimeout(r, 20));
    }
    child.kill('SIGKILL');
  }
  assert.fail('sshd did not start');
}

// `ssh -tt` as a caller runs it, its terminal output kept in `output`.
function ssh_caller() {
  const child = spawn('/usr/bin/ssh', [
    '-F', '/dev/null', '-o', 'StrictHostKeyChecking=no', '-o', `UserKnownHostsFile=${path.join(dir, 'known_hosts')}`,
    '-o', 'IdentitiesOnly=yes', '-o', 'BatchMode=yes', '-o', 'SendEnv=LANG LC_* COLORTERM',
    '-i', path.join(dir, 'client_key'), '-p', String(sshd.port), '-tt', `${os.userInfo().username}@127.0.0.1`,
  ], { env: { TERM: 'xterm-256color', LC_ALL: 'C.UTF-8', PATH: '/usr/bin:/bin', HOME: dir }, stdio: ['pipe', 'pipe', 'pipe'] });
  const caller = { recipe: 'ssh', output: '', status: null };
  child.stdout.setEncoding('latin1');
  child.stdout.on('data', (text) => { caller.output += text; });
  child.stderr.resume();
  caller.ended = new Promise((resolve) => child.on('exit', (code) => {
    caller.status = code;
    resolve();
  }));
  caller.hang_up = () => child.kill('SIGKILL');
  return caller;
}

// ---------------------------------------------------------------------------
// telnetd for each connection as the shipped unit runs it (under its guard),
// and a caller's terminal that answers telnetd's negotiation.

function shipped_telnetd_command(spool) {
  const unit = fs.readFileSync(path.join(SOURCE, 'hosting/telnet/morvex-apply-telnet@.service'), 'utf8');
  const words = /^ExecStart=-?(.*)$/m.exec(unit)[1].split(/\s+/);
  assert.equal(words[0], '/usr/local/libexec/morvex-apply/morvex-telnet-guard');
  assert.equal(words.at(-1), '/usr/local/bin/morvex-door');
  words[0] = path.join(SOURCE, 'hosting/telnet/morvex-telnet-guard');
  // telnetd clears the environment of what it runs; it splits this into words.
  words[words.length - 1] = `/usr/bin/env MORVEX_SPOOL=${spool} MORVEX_CONFIG=${own_settings_file()} MORVEX_MAX_SESSIONS=${CAP} ${DOOR}`;
  return words;
}

function start_telnet(spool) {
  const [command, ...args] = shipped_telnetd_command(spool);
  const children = [];
  // pauseOnConnect: not a byte is read here; the connection is telnetd's.
  const server = net.createServer({ pauseOnConnect: true }, (socket) => {
    children.push(spawn(command, args, { env: { PATH: '/usr/bin:/bin' }, stdio: [socket, socket, socket], detached: true }));
    socket.destroy();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, children, port: server.address().port })));
}

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

function telnet_caller() {
  const socket = net.connect(telnet.port, '127.0.0.1');
  const caller = { recipe: 'telnet', output: '', status: null };
  const agreed = new Set();
  const send = (...bytes) => socket.write(Buffer.from(bytes));
  let state = 'data', verb = 0, sub = [];
  socket.on('data', (chunk) => {
    for (const byte of chunk) {
      if (state === 'data') {
        if (byte === IAC) state = 'command';
        else caller.output += String.fromCharCode(byte);
      } else if (state === 'command') {
        if (byte === SB) state = 'sub';
        else if (byte >= WILL && byte <= DONT) {
          verb = byte;
          state = 'option';
        } else state = 'data';
      } else if (state === 'option') {
        state = 'data';
        const key = `${verb}:${byte}`;
        if (agreed.has(key)) continue;
        agreed.add(key);
        if (verb === DO) {
          if ([BINARY, SGA, TTYPE, NAWS].includes(byte)) {
            send(IAC, WILL, byte);
            if (byte === NAWS) send(IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE);
          } else send(IAC, WONT, byte);
        } else if (verb === WILL) send(IAC, [BINARY, SGA, ECHO].includes(byte) ? DO : DONT, byte);
      } else if (state === 'sub') {
        if (byte === IAC) state = 'sub_end';
        else sub.push(byte);
      } else if (state === 'sub_end') {
        if (sub[0] === TTYPE && sub[1] === 1) send(IAC, SB, TTYPE, 0, ...Buffer.from('ansi'), IAC, SE);
        sub = [];
        state = 'data';
      }
    }
  });
  socket.on('connect', () => send(IAC, WILL, BINARY, IAC, DO, BINARY));
  socket.on('error', () => {});
  caller.ended = new Promise((resolve) => socket.on('close', () => {
    caller.status = 'closed';
    resolve();
  }));
  caller.hang_up = () => socket.destroy();
  return caller;
}

// ---------------------------------------------------------------------------
// A web visitor: a WebSocket session as the page opens it.

async function web_caller() {
  const ws = await open_session(bridge.url);
  const caller = { recipe: 'web', status: null };
  Object.defineProperty(caller, 'output', { get: () => Buffer.concat(ws.received).toString('latin1') });
  caller.ended = ws.closed.then(() => { caller.status = 'closed'; });
  caller.hang_up = () => ws.terminate();
  return caller;
}

const DIAL = { ssh: async () => ssh_caller(), telnet: async () => telnet_caller(), web: web_caller };

// A caller on `recipe` until their program's first screen is up (true) or
// they have been told every line is busy and the line has closed (false).
async function call(recipe) {
  const caller = await DIAL[recipe]();
  await until(() => `a ${recipe} caller was neither seated nor told busy; they got ${JSON.stringify(caller.output)}`,
    () => caller.output.includes(CREDITS) || (caller.output.includes(BUSY) && caller.status !== null));
  caller.seated = caller.output.includes(CREDITS);
  return caller;
}

function seats_held() {
  const seats = path.join(bridge.spool, '.seats');
  let held = 0;
  for (const name of fs.readdirSync(seats)) {
    try {
      execFileSync('/usr/bin/flock', ['-n', '-s', path.join(seats, name), 'true']);
    } catch {
      ++held;
    }
  }
  return held;
}

before(async () => {
  assert.ok(DOOR && fs.existsSync(DOOR), `MORVEX_DOOR must name the built door wrapper, not '${DOOR}'`);
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvex-seats-'));
  // The bridge's own cap well above the wrapper's, so that the wrapper's is
  // the one that counts.
  bridge = await start_bridge({ MORVEX_WEB_MAX_SESSIONS: '100', MORVEX_MAX_SESSIONS: String(CAP) });
  sshd = await start_sshd(bridge.spool);
  telnet = await start_telnet(bridge.spool);
});

after(async () => {
  if (telnet) {
    telnet.server.close();
    for (const child of telnet.children) {
      try {
        process.kill(-child.pid, 'SIGKILL');  // the guard and its telnetd
      } catch {
        // gone already
      }
    }
  }
  if (sshd) sshd.child.kill('SIGTERM');
  if (bridge) await bridge.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('32 idle sessions over ssh, telnet and the web take every seat; the 33rd on each is told busy; an ended session frees its seat', { timeout: 120000 }, async () => {
  const started = Date.now();
  const tried = { ssh: [], telnet: [], web: [] };
  const sessions = [];
  // 11 over ssh, 11 over telnet, 10 over the web, a few at a time.
  const plan = [];
  for (let i = 0; i < CAP; ++i) plan.push(['ssh', 'telnet', 'web'][i % 3]);
  for (let i = 0; i < plan.length; i += 8) {
    const batch = await Promise.all(plan.slice(i, i + 8).map(call));
    for (const caller of batch) {
      tried[caller.recipe].push(caller);
      assert.ok(caller.seated, `caller ${sessions.length + 1}, over ${caller.recipe}, was told busy`);
      sessions.push(caller);
    }
  }
  const seated_ms = Date.now() - started;
  assert.equal(seats_held(), CAP);

  for (const recipe of ['ssh', 'telnet', 'web']) {
    const caller = await call(recipe);
    tried[recipe].push(caller);
    assert.ok(!caller.seated, `the 33rd caller, over ${recipe}, got a session`);
    assert.ok(caller.output.includes(`\r\n${BUSY}\r`), `${recipe}: ${JSON.stringify(caller.output)}`);
    if (recipe === 'ssh') assert.equal(caller.status, EX_TEMPFAIL, 'ssh ends with the wrapper\'s status');
  }
  assert.equal(seats_held(), CAP);

  // A session ends on one recipe; a caller on the next gets its seat.
  for (const [ending, next] of [['ssh', 'telnet'], ['telnet', 'web'], ['web', 'ssh']]) {
    const leaving = sessions.find((s) => s.recipe === ending && s.status === null);
    leaving.hang_up();
    await leaving.ended;
    let caller;
    const deadline = Date.now() + WAIT_MS;
    do {
      caller = await call(next);
      tried[next].push(caller);
    } while (!caller.seated && Date.now() < deadline);
    assert.ok(caller.seated, `no seat came free over ${next} after a ${ending} session ended`);
    sessions.splice(sessions.indexOf(leaving), 1, caller);
    assert.equal(seats_held(), CAP);
  }

  // Every seat is one of the 32 lock files; no session made another.
  assert.equal(fs.readdirSync(path.join(bridge.spool, '.seats')).length, CAP);
  for (const [recipe, callers] of Object.entries(tried)) {
    const seated = callers.filter((c) => c.seated).length;
    console.log(`FIGURE ${recipe}: sessions tried, ${CAP} seats shared by ssh, telnet and web: ${callers.length} sessions (${
      seated} seated, ${callers.length - seated} told busy)`);
  }
  console.log(`FIGURE seats: seats held at once, every recipe together: ${seats_held()} seats`);
  console.log(`FIGURE seats: ${CAP} idle sessions seated: ${seated_ms} ms`);
  for (const s of sessions) s.hang_up();
  await Promise.all(sessions.map((s) => s.ended));
});
