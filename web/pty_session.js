'use strict';
// One browser's session: the door wrapper on a pseudo-terminal of its own,
// fixed at 80x25 whatever the browser's window, its output sent to the
// browser as it comes and the browser's keys written to it and nowhere else.
const fs = require('node:fs');
const path = require('node:path');
const pty = require('node-pty');

const { PtyWriter } = require('./pty_writer');

const COLUMNS = 80, ROWS = 25;
// Frames the browser has not yet taken, above which the program's output is
// held back: a stalled browser then stalls its own program, not the server.
const HIGH_WATER = 1 << 20;
// A door that outlives its hang-up this long is stuck; it goes.
const HANG_UP_GRACE_MS = 10000;

// The wrapper's whole environment: nothing of the server's own reaches it
// but the command path. xterm.js is a UTF-8 terminal that speaks xterm.
// TERM names plain xterm, not xterm-256color: the program then draws in the
// sixteen ANSI colours, which the page's theme makes the exact VGA ones,
// where from a 256-colour terminal it would take the nearest entries of the
// fixed colour cube instead.
const TERM = 'xterm';
function door_environment(config, { caller, mode }) {
  const env = { PATH: config.path, TERM, LANG: 'C.UTF-8' };
  // The text-only page's session: the plain, line-by-line run.
  if (mode === 'plain') env.MORVEX_MODE = 'plain';
  // Where the browser is, for the wrapper's log: only the bridge knows.
  if (caller) env.MORVEX_CALLER_ADDRESS = caller;
  if (config.spool) env.MORVEX_SPOOL = config.spool;
  // The wrapper's own cap on sessions at once, which every recipe shares.
  if (config.doorMaxSessions) env.MORVEX_MAX_SESSIONS = config.doorMaxSessions;
  if (config.doorConfig) env.MORVEX_CONFIG = config.doorConfig;
  return env;
}

// Why a session could not start, as the page tells it: a close code the
// page knows and a reason for the log.
class StartFailure extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}
// RFC 6455's "try again later", which the page shows as every line busy,
// and its "internal error", which the page shows as the application unable
// to start.
const BUSY = 1013;
const CANNOT_START = 1011;

// The wrapper as a full path, or a StartFailure: spawning a missing one
// would fork a child whose exec fails on the visitor's screen.
function door_path(config) {
  const candidates = config.door.includes('/')
    ? [config.door]
    : config.path.split(':').filter(Boolean).map((dir) => path.join(dir, config.door));
  for (const candidate of candidates) {
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      if (fs.statSync(candidate).isFile()) return candidate;
    } catch {
      // not here; the next one
    }
  }
  throw new StartFailure(CANNOT_START, `the door wrapper ${config.door} is missing or not executable`);
}

function spawn_door(config, session) {
  const file = door_path(config);
  try {
    return pty.spawn(file, [], {
      name: TERM,
      cols: COLUMNS,
      rows: ROWS,
      cwd: '/',
      env: door_environment(config, session),
      encoding: null,  // bytes both ways: the browser decodes UTF-8 itself
    });
  } catch (error) {
    // No pty or no descriptor left: the host is full for now.
    throw new StartFailure(BUSY, `cannot start the door: ${error.message}`);
  }
}

// Runs a session on the open WebSocket `socket` for the browser at the
// address `caller` (empty: not known), in `mode` ('full', or 'plain' for the
// text-only page); `ended(status, counts)` is called
// once the door has exited, with its exit status and the bytes that went
// each way. Returns the door's pid; throws a StartFailure when
// the door cannot start, with nothing started and the socket untouched.
function run_session(socket, config, ended, { caller = '', mode = 'full' } = {}) {
  const counts = { toBrowser: 0, fromBrowser: 0 };
  const door = spawn_door(config, { caller, mode });
  let exited = false;
  let paused = false;

  // The pty's descriptor stays open as long as the library's reader of it
  // has not been destroyed; that happens on the event loop's thread, so a
  // look just before each write is enough.
  const pty_open = () => !exited && !door._socket.destroyed;
  const keys = new PtyWriter(door.fd, pty_open, {
    full: () => socket.pause(),
    room: () => socket.resume(),
  });

  door.onData((bytes) => {
    counts.toBrowser += bytes.length;
    if (socket.readyState !== socket.OPEN) return;
    socket.send(bytes, { binary: true }, () => {
      if (paused && socket.bufferedAmount < HIGH_WATER / 2) {
        paused = false;
        door.resume();
      }
    });
    if (!paused && socket.bufferedAmount >= HIGH_WATER) {
      paused = true;
      door.pause();
    }
  });

  socket.on('message', (data) => {
    // Text frames and binary ones alike arrive as one Buffer each.
    if (!Buffer.isBuffer(data)) return;
    counts.fromBrowser += data.length;
    keys.write(data);
  });

  // A closed tab, a lost link or a server going down is a hang-up, as a
  // modem's carrier dropping was: the program keeps every answer given.
  // What the visitor sent and the program has not yet read goes nowhere.
  socket.on('close', () => {
    keys.close();
    if (exited) return;
    door.kill('SIGHUP');
    setTimeout(() => {
      if (!exited) door.kill('SIGKILL');
    }, HANG_UP_GRACE_MS).unref();
  });

  door.onExit(({ exitCode, signal }) => {
    exited = true;
    keys.close();
    door.destroy();
    ended(signal ? 128 + signal : exitCode, counts);
    if (socket.readyState === socket.OPEN) socket.close(1000, 'session ended');
  });

  return door.pid;
}

module.exports = { run_session, StartFailure, BUSY, COLUMNS, ROWS };
