'use strict';
// The few files the page is made of, by the address the browser asks for.
// Only these are served: no part of a request's path ever reaches the file
// system.
//
// Each is kept ready in the forms a browser may take, and every answer is
// the smallest one its Accept-Encoding allows: brotli, gzip, or the file as
// it is. The libraries come minified (only their source-map notes go); our
// own files lose their comments and indentation. gzip and a quick brotli
// are made at start, in well under a tenth of a second; brotli at its best,
// a tenth smaller again, takes about a second for the whole page, so it is
// made after start, off the main thread, and takes over when it is there.
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const HERE = __dirname;
const XTERM = path.dirname(require.resolve('@xterm/xterm/package.json'));
const WEBGL = path.dirname(require.resolve('@xterm/addon-webgl/package.json'));

const FILES = [
  { url: '/', file: path.join(HERE, 'public/index.html'), type: 'text/html; charset=utf-8', own: true },
  { url: '/app.js', file: path.join(HERE, 'public/app.js'), type: 'text/javascript; charset=utf-8', own: true },
  { url: '/app.css', file: path.join(HERE, 'public/app.css'), type: 'text/css; charset=utf-8', own: true },
  { url: '/xterm.js', file: path.join(XTERM, 'lib/xterm.js'), type: 'text/javascript; charset=utf-8' },
  { url: '/xterm.css', file: path.join(XTERM, 'css/xterm.css'), type: 'text/css; charset=utf-8' },
  { url: '/addon-webgl.js', file: path.join(WEBGL, 'lib/addon-webgl.js'), type: 'text/javascript; charset=utf-8' },
];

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
function load_static_files() {
  const byUrl = new Map();
  for (const entry of FILES) {
    const identity = Buffer.from(minify(fs.readFileSync(entry.file, 'utf8'), entry));
    const file = {
      type: entry.type,
      identity,
      gzip: zlib.gzipSync(identity, { level: 9 }),
      br: zlib.brotliCompressSync(identity, BROTLI_QUICK),
    };
    zlib.brotliCompress(identity, BROTLI_BEST, (error, compressed) => {
      if (!error && compressed.length < file.br.length) file.br = compressed;
    });
    byUrl.set(entry.url, file);
  }
  return byUrl;
}

// The form of `file` to send for a request's Accept-Encoding: its body and
// the headers that go with it.
function choose_form(file, acceptEncoding) {
  const takes = accepted_codings(acceptEncoding);
  // Vary, whatever was chosen: a cache between must not hand one browser's
  // form to another.
  const headers = { Vary: 'Accept-Encoding' };
  let body = file.identity;
  if (takes.br && file.br.length < body.length) {
    body = file.br;
    headers['Content-Encoding'] = 'br';
  } else if (takes.gzip && file.gzip.length < body.length) {
    body = file.gzip;
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  return { body, headers };
}

module.exports = { load_static_files, choose_form };
