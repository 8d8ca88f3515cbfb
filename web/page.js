// The page's half of the browser front end (the program's half is
// tutor/platform/web_host.cpp): browser keys as the window's key codes, the
// picture on the canvas, square tones, and the learner's files kept in
// IndexedDB. Linked into tutor.js ahead of the program (--pre-js).

// Where the learner's files (user.tst, lfb.tmp) live: the program's working
// directory, kept in IndexedDB.
const zlvHome = '/learner';

var zlvPage = (() => {
  const keys = [];
  let wake = null;          // resolves the program's key wait
  let idleWaiters = [];
  let running = true, typed = false;

  // US layout by physical key, as the window reads scan codes: the
  // browser's keyboard layout and input method do not change what is typed.
  const shifted = { Digit1: '!', Digit2: '@', Digit3: '#', Digit4: '$', Digit5: '%', Digit6: '^',
    Digit7: '&', Digit8: '*', Digit9: '(', Digit0: ')', Minus: '_', Equal: '+', BracketLeft: '{',
    BracketRight: '}', Backslash: '|', Semicolon: ':', Quote: '"', Backquote: '~', Comma: '<',
    Period: '>', Slash: '?' };
  const plain = { Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\',
    Semicolon: ';', Quote: "'", Backquote: '`', Comma: ',', Period: '.', Slash: '/', Space: ' ',
    NumpadAdd: '+', NumpadSubtract: '-', NumpadMultiply: '*', NumpadDivide: '/' };
  const named = { Escape: 27, Enter: 13, NumpadEnter: 13, Backspace: 8, Tab: 9, Home: 327,
    ArrowUp: 328, PageUp: 329, ArrowLeft: 331, ArrowRight: 333, End: 335, ArrowDown: 336,
    PageDown: 337, Insert: 338, Delete: 339 };
  // The keypad without Num Lock: End Down PgDn Left - Right Home Up PgUp Ins Del.
  const pad = [338, 335, 336, 337, 331, -1, 333, 327, 328, 329];

  function code(e) {
    const c = e.code, shift = e.shiftKey, caps = e.getModifierState('CapsLock');
    const letter = /^Key([A-Z])$/.exec(c), digit = /^Digit([0-9])$/.exec(c);
    if (e.ctrlKey && letter) return letter[1].charCodeAt(0) - 64;
    if (e.altKey || e.ctrlKey || e.metaKey) return -1;
    const f = /^F([0-9]+)$/.exec(c);
    if (f && +f[1] >= 1 && +f[1] <= 10) return 314 + +f[1];
    const num = /^Numpad([0-9])$/.exec(c);
    if (num) return e.getModifierState('NumLock') ? num[1].charCodeAt(0) : pad[+num[1]];
    if (c === 'NumpadDecimal') return e.getModifierState('NumLock') ? 46 : 339;
    if (c in named) return named[c];
    if (letter) return (shift !== caps ? letter[1] : letter[1].toLowerCase()).charCodeAt(0);
    if (digit) return (shift ? shifted[c] : digit[1]).charCodeAt(0);
    if (shift && c in shifted) return shifted[c].charCodeAt(0);
    if (c in plain) return plain[c].charCodeAt(0);
    return -1;
  }

  function idle() {
    const w = idleWaiters;
    idleWaiters = [];
    w.forEach((r) => r());
  }

  // Sound may start only after a gesture: the first key brings it up.
  let audio = null, gain = null, audioNext = 0;
  function startAudio() {
    if (audio || typeof AudioContext === 'undefined') return;
    audio = new AudioContext();
    gain = audio.createGain();
    gain.gain.value = 0.08;
    gain.connect(audio.destination);
  }
  function square(frequency, ms) {
    if (!audio || !frequency) return;
    const t = Math.max(audio.currentTime, audioNext), o = audio.createOscillator();
    o.type = 'square';
    o.frequency.value = frequency;
    o.connect(gain);
    o.start(t);
    o.stop(t + ms / 1000);
    audioNext = t + ms / 1000;
  }

  addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    const k = code(e);
    if (k < 0) return;
    // The program's keys are its own, also while the page's display list
    // has the focus (it is chosen with the mouse).
    if (document.activeElement instanceof HTMLSelectElement) document.activeElement.blur();
    if (k >= 32 || k === 8 || k === 9 || k === 13 || k === 27) e.preventDefault();
    startAudio();
    typed = true;
    keys.push(k);
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }, true);

  // The learner's files: every write is followed by a sync to IndexedDB,
  // one at a time; `persisted` settles when all writes so far are kept.
  let written = false, persisted = Promise.resolve();
  function persist() {
    persisted = persisted.then(() => new Promise((done) => FS.syncfs(false, (err) => {
      if (err) console.error('tutor: cannot keep the learner\'s files:', err);
      done();
    })));
  }
  function mine(stream) { return stream.path && stream.path.startsWith(zlvHome + '/'); }
  function watchFiles() {
    const write = FS.write, ftruncate = FS.ftruncate, close = FS.close, rename = FS.rename, unlink = FS.unlink;
    // The leaderboard is written beside lfb.tmp and renamed over it.
    FS.rename = function (from, to) {
      const r = rename.apply(this, arguments);
      if (String(to).startsWith(zlvHome + '/')) persist();
      return r;
    };
    FS.unlink = function (path) {
      const r = unlink.apply(this, arguments);
      if (String(path).startsWith(zlvHome + '/')) persist();
      return r;
    };
    FS.write = function (stream) {
      if (mine(stream)) written = true;
      return write.apply(this, arguments);
    };
    FS.ftruncate = function (fd) {
      const s = FS.getStream(fd);
      if (s && mine(s)) written = true;
      return ftruncate.apply(this, arguments);
    };
    FS.close = function (stream) {
      const r = close.apply(this, arguments);
      if (written && mine(stream)) {
        written = false;
        persist();
      }
      return r;
    };
  }

  // Scores are kept when the learner leaves through the menu: leaving the
  // page before that asks first (once a key has been typed).
  addEventListener('beforeunload', (e) => {
    if (!running || !typed) return;
    e.preventDefault();
    e.returnValue = '';
  });

  let ended, endedResolve;
  ended = new Promise((r) => { endedResolve = r; });

  return {
    // The program's half.
    key(take) {
      if (!keys.length) return -1;
      return take ? keys.shift() : keys[0];
    },
    waitKey(take) {
      idle();
      return new Promise((r) => { wake = r; }).then(() => this.key(take));
    },
    show(rgba, width, height, first, rows) {
      const canvas = Module.canvas;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        Module.onResize && Module.onResize();
      }
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      canvas.getContext('2d').putImageData(new ImageData(pixels, width, rows), 0, first);
      if (this.titleAt === undefined) this.titleAt = performance.now();
    },
    tone(frequency, ms) {
      square(frequency, ms);
      if (frequency && audio && this.soundLog) this.soundLog.push(`tone ${frequency} ${ms}`);
      return new Promise((r) => setTimeout(r, ms));
    },
    bell() {
      square(880, 80);
      if (audio && this.soundLog) this.soundLog.push('bell');
    },
    finish(messageOnScreen) {
      running = false;
      persisted.then(() => endedResolve({ messageOnScreen: !!messageOnScreen }));
    },
    watchFiles,
    // For the page and its tests.
    ended,
    titleAt: undefined,
    soundLog: null,   // an array: the tones and bells sounded, as --sound-log writes them
    // Settles when the program waits for a key and none is queued.
    idle() {
      if (wake && !keys.length) return Promise.resolve();
      return new Promise((r) => idleWaiters.push(r));
    },
  };
})();

// The program's exit unwinds as an ExitStatus from inside a resumed key
// wait; the page knows of the end from finish().
for (const type of ['error', 'unhandledrejection']) {
  addEventListener(type, (e) => {
    if ((e.error || e.reason) instanceof ExitStatus) e.preventDefault();
  });
}

// main returns to the page at its first key wait; its real return comes
// later and must end the program as exit() does (the end-of-run work).
Module.postRun = (Module.postRun || []).concat(() => {
  if (Asyncify.currData) Asyncify.whenDone().then((status) => exit(status));
});

Module.preRun = (Module.preRun || []).concat(() => {
  // The installed layout: the program in /usr/bin, its data beside it in
  // /usr/share/zelvan-tutor (preloaded), found as an installed tutor finds them.
  FS.mkdirTree('/usr/bin');
  FS.symlink('/usr/bin/tutor', '/proc/self/exe');
  FS.mkdir(zlvHome);
  FS.mount(IDBFS, {}, zlvHome);
  FS.chdir(zlvHome);
  zlvPage.watchFiles();
  addRunDependency('learner-files');
  FS.syncfs(true, (err) => {
    if (err) console.error('tutor: cannot read the learner\'s files:', err);
    removeRunDependency('learner-files');
  });
});
