'use strict';
// The few files the page is made of, by the address the browser asks for.
// Only these are served: no part of a request's path ever reaches the file
// system.
//
// The page itself is at "/" and is asked again on every visit, with its
// ETag: an unchanged page costs a 304 of a few hundred bytes. Every other
// file goes under a name that carries a hash of its content
// (xterm.3f2a9c0d11b4.js), written into the files that name it when they
// are loaded, so that a browser may keep it for a year without asking
// again: a new version of a file is a new name, which only a new page
// names. The hashes are taken here, at start, from what is served; nothing
// is generated at build time, so an install ships the sources alone.
//
// Each is kept ready in the forms a browser may take, and every answer is
// the smallest one its Accept-Encoding allows: brotli, gzip, or the file as
// it is. The libraries are their ES module builds, the smaller ones (only
// their source-map notes go); our own files lose their comments and
// indentation. gzip and a quick brotli are made at start, in well under a
// tenth of a second; brotli at its best, a tenth smaller again, takes about
// a second for the whole page, so it is made after start, off the main
// thread, and takes over when it is there.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const HERE = __dirname;
const XTERM = path.dirname(require.resolve('@xterm/xterm/package.json'));
const WEBGL = path.dirname(require.resolve('@xterm/addon-webgl/package.json'));

const JS = 'text/javascript; charset=utf-8';
const CSS = 'text/css; charset=utf-8';
const HTML = 'text/html; charset=utf-8';

// In the order they are loaded: a file names only files above it, by the
// name given here, which becomes its hashed name.
const FILES = [
  { name: 'xterm.js', file: path.join(XTERM, 'lib/xterm.mjs'), type: JS },
  { name: 'xterm.css', file: path.join(XTERM, 'css/xterm.css'), type: CSS },
  { name: 'addon-webgl.js', file: path.join(WEBGL, 'lib/addon-webgl.mjs'), type: JS },
  { name: 'app.css', file: path.join(HERE, 'public/app.css'), type: CSS, own: true },
  { name: 'app.js', file: path.join(HERE, 'public/app.js'), type: JS, own: true },
  { name: 'index.html', file: path.join(HERE, 'public/index.html'), type: HTML, own: true, page: true },
];

// The page asks again each visit; the others never, under their names.
const PAGE_CACHING = 'no-cache';
const HASHED_CACHING = 'public, max-age=31536000, immutable';

// What only a developer reads. Whole-line // comments and indentation in our
// own scripts (they hold no template literals, so no line of a string
// starts a line of the file); /* */ comments in style sheets but those that
// carry a licence; blank space between tags. The source-map note would send
// the browser's developer tools after a file that is not served.
function minify(text, { type, own }) {
  const kind = type.split(';')[0];
  if (kind === 'text/javascript') {
    text = text.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
    if (!own) return text;
    return text.split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('//')).join('\n') + '\n';
  }
  if (kind === 'text/css') {
    const licences = [];
    const rules = text
      .replace(/\/\*[\s\S]*?\*\//g, (comment) => {
        if (/@license|Copyright/.test(comment)) licences.push(comment);
        return '';
      })
      .replace(/\s*\n\s*/g, '\n')
      .replace(/\s*([{};,])\s*/g, '$1')
      .trim();
    return [...licences, rules].join('\n') + '\n';
  }
  if (kind === 'text/html') return text.replace(/>\s+</g, '><').trim() + '\n';
  return text;
}

// "name.ext" as "name.<hash>.ext".
function hashed_name(name, content) {
  const hash = crypto.createHash('sha256').update(content).digest('hex').slice(0, 12);
  const dot = name.lastIndexOf('.');
  return `${name.slice(0, dot)}.${hash}${name.slice(dot)}`;
}

// `text` of our own file `entry` with every quoted mention of a file above
// it ("app.js", './xterm.js') turned into its hashed name. A mention of one
// below it, or of none of them, is a page that would ask for a file that is
// not served: it stops the server at start.
const MENTION = /(["'])(\.\/)?([\w-]+\.(?:js|css))\1/g;
function with_hashed_names(text, entry, names) {
  return text.replace(MENTION, (whole, quote, here, name) => {
    if (!names.has(name)) throw new Error(`${entry.file} names ${name}, which is not served before it`);
    return `${quote}${here || ''}${names.get(name)}${quote}`;
  });
}

const BROTLI_QUICK = { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 9 } };
const BROTLI_BEST = { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY } };

// The codings a browser takes, from its Accept-Encoding: those listed
// without q=0, and with "*" every coding not refused by name.
function accepted_codings(header) {
  const listed = new Map();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (!name) continue;
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    listed.set(name, q === undefined ? 1 : Number(q.slice(2)) || 0);
  }
  const takes = (coding) => (listed.has(coding) ? listed.get(coding) > 0 : (listed.get('*') || 0) > 0);
  return { br: takes('br'), gzip: takes('gzip') };
}

// Read once at start: the page is a handful of small files that never change
// while the server runs, and a missing one stops the server at once.
// `at_best` is called once every file has its best brotli form.
function load_static_files(at_best = () => {}) {
  const byUrl = new Map();
  let compressing = FILES.length;
  const names = new Map();
  for (const entry of FILES) {
    const text = minify(fs.readFileSync(entry.file, 'utf8'), entry);
    const identity = Buffer.from(entry.own ? with_hashed_names(text, entry, names) : text);
    const url = entry.page ? '/' : `/${hashed_name(entry.name, identity)}`;
    names.set(entry.name, url.slice(1));
    const file = {
      page: Boolean(entry.page),
      type: entry.type,
      identity,
      gzip: zlib.gzipSync(identity, { level: 9 }),
      br: zlib.brotliCompressSync(identity, BROTLI_QUICK),
      // Weak: the forms differ in their bytes, not in what they are.
      etag: entry.page ? `W/"${crypto.createHash('sha256').update(identity).digest('hex').slice(0, 24)}"` : undefined,
      caching: entry.page ? PAGE_CACHING : HASHED_CACHING,
    };
    zlib.brotliCompress(identity, BROTLI_BEST, (error, compressed) => {
      if (!error && compressed.length < file.br.length) file.br = compressed;
      if (--compressing === 0) at_best();
    });
    byUrl.set(url, file);
  }
  return byUrl;
}

// Whether an If-None-Match header names `etag` (by weak comparison, as the
// header is compared), or is "*".
function still_fresh(file, ifNoneMatch) {
  if (!file.etag || !ifNoneMatch) return false;
  const opaque = (tag) => tag.trim().replace(/^W\//, '');
  return ifNoneMatch.split(',').some((tag) => tag.trim() === '*' || opaque(tag) === opaque(file.etag));
}

// The answer to a GET or HEAD of `file`: its status, headers and body (none
// for a 304), in the form its Accept-Encoding allows.
function choose_form(file, requestHeaders) {
  // Vary, whatever was chosen: a cache between must not hand one browser's
  // form to another.
  const headers = { Vary: 'Accept-Encoding', 'Cache-Control': file.caching };
  if (file.etag) headers.ETag = file.etag;
  if (still_fresh(file, requestHeaders['if-none-match'])) return { status: 304, headers, body: undefined };
  const takes = accepted_codings(requestHeaders['accept-encoding']);
  let body = file.identity;
  if (takes.br && file.br.length < body.length) {
    body = file.br;
    headers['Content-Encoding'] = 'br';
  } else if (takes.gzip && file.gzip.length < body.length) {
    body = file.gzip;
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Type'] = file.type;
  headers['Content-Length'] = body.length;
  return { status: 200, headers, body };
}

module.exports = { load_static_files, choose_form };
