'use strict';
// The bridge's settings, all from the environment, each checked before the
// server starts: a bad value stops it with a message rather than running
// with something nobody asked for.

const DEFAULTS = {
  host: '127.0.0.1',  // a reverse proxy on the same host carries it outside
  port: 8023,
  maxSessions: 20,
  door: 'morvex-door',  // found on PATH unless named
};

function whole_number(name, text, fallback, min, max) {
  if (text === undefined || text === '') return fallback;
  if (!/^[0-9]+$/.test(text) || Number(text) < min || Number(text) > max) {
    throw new Error(`${name} must be a whole number from ${min} to ${max}, not '${text}'`);
  }
  return Number(text);
}

function read_config(env) {
  return {
    host: env.MORVEX_WEB_HOST || DEFAULTS.host,
    // 0 takes any free port; the server says which once it listens.
    port: whole_number('MORVEX_WEB_PORT', env.MORVEX_WEB_PORT, DEFAULTS.port, 0, 65535),
    maxSessions: whole_number('MORVEX_WEB_MAX_SESSIONS', env.MORVEX_WEB_MAX_SESSIONS, DEFAULTS.maxSessions, 1, 10000),
    door: env.MORVEX_WEB_DOOR || DEFAULTS.door,
    spool: env.MORVEX_SPOOL || undefined,
    // Passed on as it is: the wrapper checks it and tells what is wrong.
    doorMaxSessions: env.MORVEX_MAX_SESSIONS || undefined,
    path: env.PATH || '/usr/local/bin:/usr/bin:/bin',
  };
}

module.exports = { read_config };
