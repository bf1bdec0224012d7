'use strict';
const net = require('node:net');

// Whose requests the bridge answers. A request names the host it is for;
// only the bridge's own names are served, so that a page elsewhere whose DNS
// name has been pointed at this host (DNS rebinding) gets nothing. A
// WebSocket must come from the bridge's own page: its Origin names one of
// those hosts, with the scheme the browser was served the page with.

// The Host header's host as a URL of `scheme` writes it (a default port
// left out), or null when it is no host at all.
function request_host(request, scheme) {
  const host = request.headers.host;
  if (!host) return null;
  try {
    const url = new URL(`${scheme}://${host}/`);
    if (url.username || url.password || url.pathname !== '/') return null;
    return url;
  } catch {
    return null;
  }
}

// The scheme the browser uses: the bridge's own setting, or what the proxy
// in front says in X-Forwarded-Proto.
function served_scheme(request, config) {
  if (config.scheme !== 'forwarded') return config.scheme;
  const said = request.headers['x-forwarded-proto'];
  return said === 'http' || said === 'https' ? said : null;
}

// Whether the request is for one of the bridge's own host names.
function for_our_host(request, config) {
  const scheme = served_scheme(request, config);
  const host = scheme && request_host(request, scheme);
  return Boolean(host && config.hosts.has(host.hostname));
}

// Whether a WebSocket request comes from our own page.
function from_our_page(request, config) {
  const scheme = served_scheme(request, config);
  const host = scheme && request_host(request, scheme);
  if (!host || !config.hosts.has(host.hostname) || !request.headers.origin) return false;
  try {
    const origin = new URL(request.headers.origin);
    return origin.protocol === `${scheme}:` && origin.host === host.host;
  } catch {
    return false;
  }
}

// The caller's address, for the wrapper's log and the host's word of each
// arrival: the connection's own, or, when the proxy in front speaks for the
// scheme (MORVEX_WEB_SCHEME=forwarded), the address it added last to
// X-Forwarded-For; the entries before it are whatever the client sent. What
// is no IP address is not taken; empty when nothing is.
function caller_address(request, config) {
  let address = request.socket.remoteAddress || '';
  if (config.scheme === 'forwarded') {
    const said = request.headers['x-forwarded-for'];
    const last = typeof said === 'string' ? said.split(',').pop().trim() : '';
    if (net.isIP(last)) address = last;
  }
  // An IPv4 caller of a socket that listens on IPv6 as well.
  if (address.startsWith('::ffff:') && net.isIPv4(address.slice(7))) address = address.slice(7);
  return net.isIP(address) ? address : '';
}

module.exports = { for_our_host, from_our_page, caller_address };
