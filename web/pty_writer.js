'use strict';
// What one session writes to its pseudo-terminal: the visitor's keys, in
// order, to the session's own descriptor and to no other.
//
// A descriptor number is only ours while the pty is open: once it closes,
// the kernel hands the same number to the next socket or pty the server
// opens, and a write queued for the old one would land there. So every
// write here is a synchronous one on the event loop's own thread, made only
// after `is_open()` has said the pty is still open; nothing is queued with
// the library or the thread pool, and after close() nothing is written at
// all.
//
// What waits is bounded: above HIGH_WATER bytes `full()` is called (the
// session stops reading the visitor), below LOW_WATER again `room()`.
const fs = require('node:fs');

const HIGH_WATER = 256 * 1024;
const LOW_WATER = 64 * 1024;
// The program reads keys as it gets to them; while its input is full the
// writer tries again after a pause that grows to RETRY_MAX_MS, so that a
// program busy elsewhere costs no CPU.
const RETRY_FIRST_MS = 2;
const RETRY_MAX_MS = 50;

class PtyWriter {
  constructor(fd, is_open, { full = () => {}, room = () => {} } = {}) {
    this.fd = fd;
    this.is_open = is_open;
    this.full = full;
    this.room = room;
    this.queue = [];
    this.offset = 0;       // into queue[0]
    this.waiting = 0;      // bytes queued and not yet written
    this.closed = false;
    this.held = false;     // whether full() has been called without room()
    this.retry = null;
    this.retryMs = RETRY_FIRST_MS;
  }

  write(bytes) {
    if (this.closed || bytes.length === 0) return;
    this.queue.push(bytes);
    this.waiting += bytes.length;
    if (!this.retry) this.flush();
    if (!this.held && this.waiting > HIGH_WATER) {
      this.held = true;
      this.full();
    }
  }

  // Drops what waits; nothing more is written, whatever comes.
  close() {
    this.closed = true;
    this.queue = [];
    this.waiting = 0;
    clearTimeout(this.retry);
    this.retry = null;
  }

  flush() {
    this.retry = null;
    while (this.queue.length > 0) {
      if (this.closed || !this.is_open()) return this.close();
      const head = this.queue[0];
      let written;
      try {
        written = fs.writeSync(this.fd, head, this.offset, head.length - this.offset);
      } catch (error) {
        if (error.code === 'EAGAIN') return this.wait();
        // EIO and the like: the program's side has gone.
        return this.close();
      }
      this.retryMs = RETRY_FIRST_MS;
      this.waiting -= written;
      this.offset += written;
      if (this.offset === head.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.make_room();
  }

  wait() {
    this.retry = setTimeout(() => this.flush(), this.retryMs);
    this.retryMs = Math.min(RETRY_MAX_MS, this.retryMs * 2);
    this.make_room();
  }

  // Lets the visitor be read again once what waits has gone down.
  make_room() {
    if (this.held && this.waiting < LOW_WATER) {
      this.held = false;
      this.room();
    }
  }
}

module.exports = { PtyWriter };
