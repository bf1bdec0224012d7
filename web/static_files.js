'use strict';
// The few files the page is made of, by the address the browser asks for.
// Only these are served: no part of a request's path ever reaches the file
// system.
const fs = require('node:fs');
const path = require('node:path');

const HERE = __dirname;
const XTERM = path.dirname(require.resolve('@xterm/xterm/package.json'));
const WEBGL = path.dirname(require.resolve('@xterm/addon-webgl/package.json'));

const FILES = [
  { url: '/', file: path.join(HERE, 'public/index.html'), type: 'text/html; charset=utf-8' },
  { url: '/app.js', file: path.join(HERE, 'public/app.js'), type: 'text/javascript; charset=utf-8' },
  { url: '/app.css', file: path.join(HERE, 'public/app.css'), type: 'text/css; charset=utf-8' },
  { url: '/xterm.js', file: path.join(XTERM, 'lib/xterm.js'), type: 'text/javascript; charset=utf-8' },
  { url: '/xterm.css', file: path.join(XTERM, 'css/xterm.css'), type: 'text/css; charset=utf-8' },
  { url: '/addon-webgl.js', file: path.join(WEBGL, 'lib/addon-webgl.js'), type: 'text/javascript; charset=utf-8' },
];

// Read once at start: the page is a handful of small files that never change
// while the server runs, and a missing one stops the server at once.
function load_static_files() {
  const byUrl = new Map();
  for (const entry of FILES) byUrl.set(entry.url, { type: entry.type, body: fs.readFileSync(entry.file) });
  return byUrl;
}

module.exports = { load_static_files };
