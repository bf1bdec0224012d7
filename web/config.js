'use strict';
// The bridge's settings, all from the environment, each checked before the
// server starts: a bad value stops it with a message rather than running
// with something nobody asked for.

const DEFAULTS = {
  host: '127.0.0.1',  // a reverse proxy on the same host carries it outside
  port: 8023,
  maxSessions: 20,
  // Connections at once from one address: a proxy in front counts as one.
  maxPerAddress: 32,
  door: 'morvex-door',  // found on PATH unless named
};

function whole_number(name, text, fallback, min, max) {
  if (text === undefined || text === '') return fallback;
  if (!/^[0-9]+$/.test(text) || Number(text) < min || Number(text) > max) {
    throw new Error(`${name} must be a whole number from ${min} to ${max}, not '${text}'`);
  }
  return Number(text);
}

// The host names the page is served under: the browser names one in every
// request's Host (and the page's Origin), and a name not on the list is a
// page of somebody else's that a rebound DNS name led the browser to.
function host_names(env, listen) {
  const names = env.MORVEX_WEB_HOSTS
    ? env.MORVEX_WEB_HOSTS.split(/[\s,]+/).filter(Boolean)
    : ['127.0.0.1', 'localhost', ...(WILDCARDS.has(listen) ? [] : [listen])];
  return new Set(names.map((name) => {
    let parsed;
    try {
      parsed = new URL(`http://${name.includes(':') && !name.startsWith('[') ? `[${name}]` : name}/`);
    } catch {
      parsed = null;
    }
    if (!parsed || parsed.port || parsed.pathname !== '/') {
      throw new Error(`MORVEX_WEB_HOSTS must list host names without ports, not '${name}'`);
    }
    return parsed.hostname;
  }));
}
const WILDCARDS = new Set(['0.0.0.0', '::', '[::]']);

// How the browser reaches the page: straight (http), through a proxy that
// serves it as https, or as the proxy's X-Forwarded-Proto says.
const SCHEMES = ['http', 'https', 'forwarded'];
function scheme(text) {
  if (text === undefined || text === '') return 'http';
  if (!SCHEMES.includes(text)) throw new Error(`MORVEX_WEB_SCHEME must be one of ${SCHEMES.join(', ')}, not '${text}'`);
  return text;
}

function read_config(env) {
  const host = env.MORVEX_WEB_HOST || DEFAULTS.host;
  return {
    host,
    hosts: host_names(env, host),
    scheme: scheme(env.MORVEX_WEB_SCHEME),
    maxPerAddress: whole_number('MORVEX_WEB_MAX_PER_ADDRESS', env.MORVEX_WEB_MAX_PER_ADDRESS, DEFAULTS.maxPerAddress, 1, 100000),
    // 0 takes any free port; the server says which once it listens.
    port: whole_number('MORVEX_WEB_PORT', env.MORVEX_WEB_PORT, DEFAULTS.port, 0, 65535),
    maxSessions: whole_number('MORVEX_WEB_MAX_SESSIONS', env.MORVEX_WEB_MAX_SESSIONS, DEFAULTS.maxSessions, 1, 10000),
    door: env.MORVEX_WEB_DOOR || DEFAULTS.door,
    spool: env.MORVEX_SPOOL || undefined,
    // Passed on as it is: the wrapper checks it and tells what is wrong.
    doorMaxSessions: env.MORVEX_MAX_SESSIONS || undefined,
    // The host's settings file, when not the default one.
    doorConfig: env.MORVEX_CONFIG || undefined,
    path: env.PATH || '/usr/local/bin:/usr/bin:/bin',
  };
}

module.exports = { read_config };
