'use strict';
// The web bridge: serves the page, and for each browser that opens the
// WebSocket at /session runs the door wrapper on a pseudo-terminal of its
// own. Settings come from the environment (config.js); one line a session
// goes to standard output.
const http = require('node:http');
const { WebSocketServer } = require('ws');

const { read_config } = require('./config');
const { load_static_files, choose_form } = require('./static_files');
const { run_session, StartFailure, BUSY } = require('./pty_session');
const { for_our_host, from_our_page, caller_address } = require('./request_checks');

// A browser that has gone without a word (a laptop shut, a link dropped
// without a FIN) answers no ping; its session is hung up.
const PING_EVERY_MS = 30000;
// Keys come a few bytes at a time; a paste of an essay is a few kilobytes.
const MAX_MESSAGE_BYTES = 64 * 1024;
// A request's headers come in one go from a browser or a proxy; a client
// that dribbles them (or sends nothing) holds a connection for nothing.
const HTTP_LIMITS = {
  headersTimeout: 5000,
  requestTimeout: 10000,
  keepAliveTimeout: 5000,
  // How often those two are looked at; Node's own default is 30 s.
  connectionsCheckingInterval: 1000,
};

// A script or style sheet is never a document: the policy and referrer
// headers of the page are not sent again with each of them.
const FILE_HEADERS = { 'X-Content-Type-Options': 'nosniff' };
const PAGE_HEADERS = {
  'Content-Security-Policy':
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'",
  'Referrer-Policy': 'no-referrer',
  ...FILE_HEADERS,
};
// What is not one of the page's files: nothing to keep.
const REFUSAL = { ...PAGE_HEADERS, 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-cache' };

// The request's target as a URL, or null when it is no URL at all: a
// request line is whatever a client chose to send.
function target_of(request) {
  try {
    return new URL(request.url, 'http://localhost');
  } catch {
    return null;
  }
}
function pathname_of(request) {
  const target = target_of(request);
  return target && target.pathname;
}

// How the session's program runs: the text-only page (?plain) opens
// /session?plain, for the plain line-by-line mode. The one word is all a
// browser chooses; nothing else of its request reaches the door.
function session_mode(request) {
  return target_of(request).searchParams.has('plain') ? 'plain' : 'full';
}

function refuse(socket, status, reason) {
  socket.end(`HTTP/1.1 ${status} ${reason}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

function start(config, log) {
  const files = load_static_files(() => log('the page\'s files are at their smallest'));
  const sessions = new Set();
  let serial = 0;

  const server = http.createServer(HTTP_LIMITS, (request, response) => {
    if (!for_our_host(request, config)) {
      response.writeHead(421, { ...REFUSAL, Connection: 'close' });
      response.end('not served here\n');
      return;
    }
    const file = files.get(pathname_of(request));
    if (!file || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(file ? 405 : 404, REFUSAL);
      response.end(file ? 'method not allowed\n' : 'not found\n');
      return;
    }
    const { status, headers, body } = choose_form(file, request.headers);
    response.writeHead(status, { ...(file.page ? PAGE_HEADERS : FILE_HEADERS), ...headers });
    response.end(request.method === 'HEAD' ? undefined : body);
  });

  // No permessage-deflate: it would let a visitor's compressed frames, a few
  // bytes each, inflate to megabytes of keys from one read of the socket,
  // past the pause that bounds what a session holds for its program.
  const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES, perMessageDeflate: false });
  server.on('upgrade', (request, socket, head) => {
    // Once upgraded the socket is ours alone: a reset must not bring the
    // server down.
    socket.on('error', () => socket.destroy());
    if (pathname_of(request) !== '/session') return refuse(socket, 404, 'Not Found');
    if (!from_our_page(request, config)) {
      log(`refused a session from origin ${JSON.stringify(request.headers.origin || '')} for host ${
        JSON.stringify(request.headers.host || '')}`);
      return refuse(socket, 403, 'Forbidden');
    }
    sockets.handleUpgrade(request, socket, head, (ws) => {
      if (sessions.size >= config.maxSessions) {
        log(`busy: ${sessions.size} sessions running`);
        ws.close(BUSY, 'busy, try later');
        return;
      }
      const id = ++serial;
      ws.on('error', () => ws.terminate());
      const caller = caller_address(request, config);
      const mode = session_mode(request);
      let pid;
      try {
        pid = run_session(ws, config, (status, counts) => {
          sessions.delete(ws);
          log(`session ${id} ended: status ${status}, ${counts.toBrowser} bytes to the browser, ${counts.fromBrowser} from it`);
        }, { caller, mode });
      } catch (error) {
        if (!(error instanceof StartFailure)) throw error;
        log(`session ${id} not started: ${error.message}`);
        ws.close(error.code, error.code === BUSY ? 'busy, try later' : 'cannot start');
        return;
      }
      sessions.add(ws);
      ws.alive = true;
      ws.on('pong', () => { ws.alive = true; });
      log(`session ${id} started: door pid ${pid}, ${sessions.size} running, caller ${caller || 'unknown'}${
        mode === 'plain' ? ', text only' : ''}`);
    });
  });

  // One address holds so many connections at most; a slow client with a
  // thousand of them keeps nobody else out.
  const perAddress = new Map();
  server.on('connection', (socket) => {
    // Node times out a request once it has begun; a connection that sends
    // nothing at all goes after as long. A WebSocket clears this on upgrade.
    socket.setTimeout(HTTP_LIMITS.headersTimeout, () => socket.destroy());
    const address = socket.remoteAddress;
    const held = (perAddress.get(address) || 0) + 1;
    if (held > config.maxPerAddress) {
      socket.destroy();
      return;
    }
    perAddress.set(address, held);
    socket.once('close', () => {
      const left = perAddress.get(address) - 1;
      if (left === 0) perAddress.delete(address);
      else perAddress.set(address, left);
    });
  });

  const pings = setInterval(() => {
    for (const ws of sessions) {
      if (!ws.alive) {
        ws.terminate();
        continue;
      }
      ws.alive = false;
      ws.ping();
    }
  }, PING_EVERY_MS);

  // Stopping the server hangs up every session, so that each program ends
  // as on a dropped line and keeps its answers.
  function stop() {
    clearInterval(pings);
    for (const ws of sessions) ws.terminate();
    server.close();
  }

  server.listen(config.port, config.host, () => {
    const { address, port } = server.address();
    const shown = address.includes(':') ? `[${address}]` : address;
    log(`listening on http://${shown}:${port}/`);
  });
  return { server, stop };
}

if (require.main === module) {
  let config;
  try {
    config = read_config(process.env);
  } catch (error) {
    console.error(`morvex-apply-web: ${error.message}`);
    process.exit(2);
  }
  const log = (line) => console.log(line);
  const { server, stop } = start(config, log);
  server.on('error', (error) => {
    console.error(`morvex-apply-web: ${error.message}`);
    process.exit(1);
  });
  for (const signal of ['SIGTERM', 'SIGINT']) {
    process.on(signal, () => {
      log(`${signal}: hanging up every session`);
      stop();
    });
  }
}

module.exports = { start };
