// The page: an 80x25 terminal in the PC's sixteen text colours, its cell size
// chosen to fill the window, joined to one session of the program over a
// WebSocket. Everything typed goes to the session as the terminal encodes it.
// As ?plain it is the text-only page: the program's plain, line-by-line
// run, in a terminal that keeps its lines for a screen reader.
// A module, and so strict.
import { Terminal } from './xterm.js';

const plain = new URLSearchParams(location.search).has('plain');

// The VGA text palette, in ANSI order.
const VGA = {
  black: '#000000', red: '#AA0000', green: '#00AA00', yellow: '#AA5500',
  blue: '#0000AA', magenta: '#AA00AA', cyan: '#00AAAA', white: '#AAAAAA',
  brightBlack: '#555555', brightRed: '#FF5555', brightGreen: '#55FF55', brightYellow: '#FFFF55',
  brightBlue: '#5555FF', brightMagenta: '#FF55FF', brightCyan: '#55FFFF', brightWhite: '#FFFFFF',
};

const BUSY = 1013;  // the server's close code when every seat is taken
const CANNOT_START = 1011;  // and when the application cannot be started
const MIN_FONT_SIZE = 6;

// When the page connected, when the first frame came and when the WebGL
// renderer took over, for whoever wants to know how quickly the program
// answers.
const timings = { connecting: 0, open: 0, firstFrame: 0, webgl: 0 };
window.morvexTimings = timings;

const term = new Terminal({
  cols: 80,
  rows: 25,
  // The plain run's lines scroll; a reader may go back over them.
  scrollback: plain ? 1000 : 0,
  // Each line written is also kept as text for the screen reader, and
  // spoken as it comes.
  screenReaderMode: plain,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
  fontSize: 16,
  lineHeight: 1,
  letterSpacing: 0,
  // Box, block and shade characters drawn by the terminal itself, so that
  // pictures join up cell to cell whatever the font.
  customGlyphs: true,
  // Colours as the program chose them: bold is no brighter, and nothing is
  // lightened for contrast.
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  cursorBlink: true,
  cursorStyle: 'underline',
  theme: { ...VGA, background: VGA.black, foreground: VGA.white, cursor: VGA.white, cursorAccent: VGA.black },
});
window.term = term;  // the end-to-end test reads the screen from here
term.open(document.getElementById('terminal'));

function show_status(text) {
  const status = document.getElementById('status');
  status.textContent = text;
  status.hidden = false;
  fit();
}

function connect() {
  timings.connecting = performance.now();
  // Relative to the page, so that a proxy may serve it under a path of its own.
  const url = new URL(plain ? 'session?plain' : 'session', location.href);
  url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => {
    timings.open = performance.now();
  };
  socket.onmessage = (event) => {
    if (timings.firstFrame) {
      term.write(new Uint8Array(event.data));
      return;
    }
    timings.firstFrame = performance.now();
    // Once the first frame is drawn, and not before: the renderer is
    // fetched and set up while the program is already on view.
    term.write(new Uint8Array(event.data), () => {
      const drawn = term.onRender(() => {
        drawn.dispose();
        load_webgl();
      });
    });
  };
  socket.onclose = (event) => {
    term.options.disableStdin = true;
    term.options.cursorBlink = false;
    if (event.code === BUSY) {
      show_status('Every line is busy, try later.');
    } else if (event.code === CANNOT_START) {
      show_status('The application cannot start just now; try later.');
    } else if (timings.open) {
      show_status('The session has ended. Reload the page to start another.');
    } else {
      show_status('The application could not be reached; try later.');
    }
  };
  term.onData((data) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(data);
  });
  term.focus();
}
// The session starts before the renderer is set up: the handshake and the
// door's start then overlap the page's own work.
connect();

// Whether the browser gives WebGL2, which the renderer needs: the context
// made to find out is let go at once.
function has_webgl2() {
  try {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return false;
    const extension = gl.getExtension('WEBGL_lose_context');
    if (extension) extension.loseContext();
    return true;
  } catch {
    return false;
  }
}

// The terminal's own block, shade and line glyphs are drawn only by the
// WebGL renderer, which is a third of the page's weight: it comes after the
// first frame, where the browser has WebGL2. Until then, and without it,
// the terminal draws in the page's DOM with the font's own glyphs. The
// text-only page has no pictures to draw.
function load_webgl() {
  if (plain || !has_webgl2()) return;
  import('./addon-webgl.js').then(({ WebglAddon }) => {
    const webgl = new WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
    timings.webgl = performance.now();
  }).catch((error) => {
    console.warn('WebGL unavailable, drawing with the font:', error);
  });
}

// The link to the other page: the text-only one, or back to the full screen.
if (plain) {
  const link = document.querySelector('#other-page a');
  link.href = './';
  link.textContent = 'Full screen';
  document.getElementById('other-page-words').textContent = ': the application as the pictures of a PC screen.';
}

// The largest font whose 80x25 cells fit the window, found by measuring the
// screen at one size and scaling: cell sizes grow in step with it.
function fit() {
  const screen = document.querySelector('.xterm-screen');
  const below = [document.getElementById('status'), document.getElementById('other-page')]
    .reduce((sum, element) => sum + (element.hidden ? 0 : element.getBoundingClientRect().height), 0);
  const room = { width: window.innerWidth * 0.98, height: (window.innerHeight - below) * 0.98 };
  for (let attempt = 0; attempt < 3; ++attempt) {
    const size = screen.getBoundingClientRect();
    if (size.width === 0 || size.height === 0) return;
    const scale = Math.min(room.width / size.width, room.height / size.height);
    const next = Math.max(MIN_FONT_SIZE, Math.floor(term.options.fontSize * scale));
    if (next === term.options.fontSize) return;
    term.options.fontSize = next;
  }
}
fit();
window.addEventListener('resize', fit);

