#!/usr/bin/env node
// Every relative link of the Markdown pages resolves: the file it names
// exists, and a `#anchor` names a heading of the page it points at, as
// GitHub makes a heading's anchor. Pages from the command line, else
// README.md and docs/*.md; run from the top of the tree. Prints each broken
// link as FILE:LINE: link (why) and exits 1 when there is one.
import fs from 'node:fs';
import path from 'node:path';

function pages() {
  if (process.argv.length > 2) return process.argv.slice(2);
  const docs = fs.readdirSync('docs').filter((name) => name.endsWith('.md')).sort();
  return ['README.md', ...docs.map((name) => path.join('docs', name))];
}

// The lines outside fenced code blocks, with their numbers.
function prose(text) {
  const lines = [];
  let fence = null;
  text.split('\n').forEach((line, index) => {
    const opening = line.match(/^ {0,3}(`{3,}|~{3,})/);
    if (fence) {
      if (opening && opening[1][0] === fence[0] && opening[1].length >= fence.length) fence = null;
    } else if (opening) {
      fence = opening[1];
    } else {
      lines.push({ line, number: index + 1 });
    }
  });
  return lines;
}

// GitHub's anchor for a heading: its text as shown, lowercased, with
// everything but letters, digits, marks, `_`, `-` and spaces taken out and
// each space a hyphen; a repeated one gets -1, -2 ...
function slug(heading) {
  const shown = heading
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/<[^>]+>/g, '')
    .replace(/`/g, '');
  return shown.trim().toLowerCase().replace(/[^\p{L}\p{M}\p{N}_\- ]/gu, '').replace(/ /g, '-');
}

const anchorsOf = new Map();
function anchors(file) {
  if (!anchorsOf.has(file)) {
    const found = new Set();
    const seen = new Map();
    for (const { line } of prose(fs.readFileSync(file, 'utf8'))) {
      const heading = line.match(/^ {0,3}#{1,6}\s+(.*?)(\s+#+)?\s*$/);
      if (heading) {
        const base = slug(heading[1]);
        const count = seen.get(base) || 0;
        seen.set(base, count + 1);
        found.add(count ? `${base}-${count}` : base);
      }
      for (const id of line.matchAll(/<a\s+(?:name|id)="([^"]+)"/g)) found.add(id[1]);
    }
    anchorsOf.set(file, found);
  }
  return anchorsOf.get(file);
}

// The targets of inline links and images and of reference definitions,
// leaving out inline code.
function targets(line) {
  const text = line.replace(/`[^`]*`/g, '');
  const found = [];
  for (const link of text.matchAll(/\]\(\s*(<[^>]*>|[^)\s]+)(?:\s+"[^"]*")?\s*\)/g)) {
    found.push(link[1].replace(/^<|>$/g, ''));
  }
  const definition = text.match(/^ {0,3}\[[^\]]+\]:\s*(\S+)/);
  if (definition) found.push(definition[1].replace(/^<|>$/g, ''));
  return found;
}

let broken = 0;
for (const page of pages()) {
  for (const { line, number } of prose(fs.readFileSync(page, 'utf8'))) {
    for (const target of targets(line)) {
      if (/^[a-z][a-z0-9+.-]*:/i.test(target) || target.startsWith('//')) continue;
      const hash = target.indexOf('#');
      const file = decodeURIComponent(hash < 0 ? target : target.slice(0, hash));
      const anchor = hash < 0 ? null : decodeURIComponent(target.slice(hash + 1));
      const resolved = file === '' ? page : path.join(path.dirname(page), file);
      let why = null;
      if (!fs.existsSync(resolved)) {
        why = `no file ${resolved}`;
      } else if (anchor !== null && resolved.endsWith('.md') && !anchors(resolved).has(anchor)) {
        why = `no heading #${anchor} in ${resolved}`;
      }
      if (why) {
        console.log(`${page}:${number}: ${target} (${why})`);
        broken += 1;
      }
    }
  }
}
if (broken) {
  console.log(`${broken} broken link${broken === 1 ? '' : 's'}`);
  process.exit(1);
}
