// The page's half of the browser front end (the program's half is
// tutor/platform/web_host.cpp): browser keys as the window's key codes, the
// picture on the canvas, square tones, and the learner's files kept by
// zlvStore (web/store.js), or by the class's server when the page came from
// one (zlvClassStore, web/class_store.js). Linked into tutor.js ahead of the
// program (--pre-js), after those two.

// The learner's files in the program's working directory. The program reads
// and writes them in memory, as on a disk of its own; what it changed goes to
// the kept copy as changes that are merged there, when it closes the file and
// before it waits, so that two tabs never undo each other's work.
var zlvFiles = (() => {
  const home = '/learner';
  const record = 31;   // bytes of a learner's record in user.tst
  const same = (a, b) => a === b || (!!a && !!b && a.length === b.length && a.every((x, i) => x === b[i]));
  const records = (b) => {
    const out = [];
    for (let at = 0; b && at + record <= b.length; at += record) out.push(b.subarray(at, at + record));
    return out;
  };
  // A record's name as the program compares it: up to its first zero, at most 20 bytes.
  const nameOf = (r) => {
    const end = r.subarray(0, 20).indexOf(0);
    return r.subarray(0, end < 0 ? 20 : end);
  };

  // The five best scores after the name: little-endian, signed.
  const score = (r, i) => ((r[21 + 2 * i] | (r[22 + 2 * i] << 8)) << 16) >> 16;
  // The scores a changed record holds lower than this tab's copy of it did:
  // only a reset (初始化个人纪录) lowers a best, as a bit each.
  const lowered = (was, now) => {
    let bits = 0;
    if (same(nameOf(was), nameOf(now)))
      for (let i = 0; i < 5; i++) if (score(now, i) < score(was, i)) bits |= 1 << i;
    return bits;
  };
  // user.tst by its records, as the tutor's own save writes it under its
  // lock: a learner's record goes over the first one of that name (or is
  // appended), a new learner is appended, an emptied register is emptied.
  // A best kept there gives way only to a higher one, or to this tab's reset.
  const register = {
    diff(was, now, emptied) {
      if (!now) return [];
      const base = emptied ? [] : records(was), changes = emptied ? [{ empty: true }] : [];
      records(now).forEach((r, k) => {
        if (k >= base.length) changes.push({ append: r.slice() });
        else if (!same(r, base[k])) changes.push({ put: r.slice(), reset: lowered(base[k], r) });
      });
      return changes;
    },
    apply(changes, kept) {
      if (!changes.length) return kept;
      let list = records(kept);
      for (const c of changes) {
        if (c.empty) list = [];
        if (c.append) list.push(c.append);
        if (c.put) {
          const k = list.findIndex((r) => same(nameOf(r), nameOf(c.put))), r = c.put.slice();
          for (let i = 0; k >= 0 && i < 5; i++)
            if (!(c.reset & (1 << i)) && score(list[k], i) > score(r, i))
              r.set(list[k].subarray(21 + 2 * i, 23 + 2 * i), 21 + 2 * i);
          if (k < 0) list.push(r);
          else list[k] = r;
        }
      }
      const out = new Uint8Array(list.length * record);
      list.forEach((r, k) => out.set(r, k * record));
      return out;
    },
  };
  // Any other file whole: the last one written is kept. The learning record
  // is one too, but the program writes it through update() below, on the
  // kept copy and in one step with keeping it, so that no tab's run is lost.
  const whole = {
    diff: (was, now) => (same(was, now) ? [] : [{ whole: now }]),
    apply: (changes, kept) => (changes.length ? changes[changes.length - 1].whole : kept),
  };
  // The files that are kept; anything else the program writes (the record's
  // journal) lasts one visit.
  const kinds = { 'user.tst': register, 'lfb.tmp': whole, 'record.db': whole };

  const files = new Map();   // name -> what this tab knows of it
  let store = null;          // where they are kept: chosen when the page starts
  let own = false;           // the page itself uses the memory copy
  const file = (name) => {
    if (!(name in kinds)) return null;
    if (!files.has(name))
      files.set(name, { name, kind: kinds[name], view: null, pending: [], chain: Promise.resolve(), dirty: false,
        emptied: false, failed: null });
    return files.get(name);
  };
  const nameOfPath = (path) => {
    const p = typeof path === 'string' ? path : FS.getPath(path);
    const abs = p.startsWith('/') ? p : FS.cwd() + '/' + p;
    return abs.startsWith(home + '/') && !abs.slice(home.length + 1).includes('/') ? abs.slice(home.length + 1) : null;
  };
  // The page's own use of the memory copy, which the watch leaves alone.
  function ourselves(fn) {
    const was = own;
    own = true;
    try {
      return fn();
    } finally {
      own = was;
    }
  }
  const readMemory = (name) => ourselves(() => {
    try {
      return FS.readFile(`${home}/${name}`);
    } catch (e) {
      if (e instanceof FS.ErrnoError) return null;   // none
      throw e;
    }
  });
  // The memory copy becomes the kept one with this tab's changes on their
  // way (`view`); a file the program is writing now is left to it.
  function show(f, kept) {
    f.view = f.kind.apply(f.pending, kept);
    if (!f.dirty && f.view) ourselves(() => FS.writeFile(`${home}/${f.name}`, f.view));
  }
  function send(f) {
    f.chain = f.chain.then(async () => {
      if (!f.pending.length) return;
      const changes = f.pending.slice();
      try {
        const kept = await store.update(f.name, (old) => f.kind.apply(changes, old));
        f.pending.splice(0, changes.length);
        f.failed = null;
        show(f, kept);
      } catch (e) {
        // Kept for the next try, before the program's next wait.
        refused(f, e);
      }
      notice();
    });
  }
  function refused(f, e) {
    f.failed = String(e && e.message || e);
    console.error(`tutor: cannot keep ${f.name}:`, e);
  }
  function notice() {
    const failed = [...files.values()].find((g) => g.failed);
    if (Module.onNotice) Module.onNotice(failed ? failed.failed : null);
  }
  function capture(name) {
    const f = file(name);
    if (!f) return;
    const now = readMemory(name), changes = f.kind.diff(f.view, now, f.emptied);
    f.dirty = f.emptied = false;
    if (!changes.length) return;
    f.pending.push(...changes);
    f.view = now;
    send(f);
  }
  function touched(path, emptied) {
    const name = own ? null : nameOfPath(path), f = name && file(name);
    if (!f) return;
    f.dirty = true;
    f.emptied = f.emptied || emptied;
  }
  function watch() {
    // (No destructuring here: emscripten's minifier loses it.)
    const write = FS.write, truncate = FS.truncate, close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.write = function (stream) {
      touched(stream.path, false);
      return write.apply(this, arguments);
    };
    FS.truncate = function (path, len) {
      touched(path, len === 0);
      return truncate.apply(this, arguments);
    };
    FS.close = function (stream) {
      const r = close.apply(this, arguments);
      const name = own ? null : nameOfPath(stream.path);
      if (name && files.has(name) && files.get(name).dirty) capture(name);
      return r;
    };
    FS.rename = function (from, to) {
      const r = rename.apply(this, arguments);
      for (const p of [from, to]) if (!own && nameOfPath(p)) capture(nameOfPath(p));
      return r;
    };
    FS.unlink = function (path) {
      const r = unlink.apply(this, arguments);
      if (!own && nameOfPath(path)) capture(nameOfPath(path));
      return r;
    };
  }

  return {
    home,
    // Reads every kept file into memory; then follows other tabs' changes.
    async start() {
      store = (await zlvClassStore.here()) ? zlvClassStore : zlvStore;
      await store.open();
      (await store.load()).forEach((bytes, name) => {
        const f = file(name);
        if (f) show(f, bytes);
      });
      watch();
      store.onChange((name) => {
        const f = file(name);
        if (f) f.chain = f.chain.then(async () => show(f, await store.read(name))).catch((e) => console.error(e));
      });
    },
    // What the learning record wrote: for the class's server.
    recorded(json) {
      if (store && store.recorded) store.recorded(json);
    },
    // Before the program waits: what it wrote and has not closed yet, and
    // what could not be kept last time, once more.
    captureAll() {
      if (store && store.poke) store.poke();
      for (const f of files.values()) {
        if (f.dirty) capture(f.name);
        else if (f.failed && f.pending.length) send(f);
      }
    },
    // The program's change of a file made on the kept copy, in one step of
    // the store that no other tab's comes between: the kept bytes into
    // memory, `work` (the program's, done at once), what it leaves kept.
    // Where the store refuses, the work is done on the memory copy and kept
    // as any other change is, at the next wait.
    update(name, work) {
      const f = file(name), path = `${home}/${name}`;
      if (!f) return Promise.resolve(ourselves(work));
      let done = false;
      const run = () => ourselves(() => {
        done = true;
        work();
      });
      const step = f.chain.then(() => store.update(name, (old) => {
        const base = f.kind.apply(f.pending, old);
        ourselves(() => {
          if (base) FS.writeFile(path, base);
          else if (readMemory(name)) FS.unlink(path);
        });
        run();
        return readMemory(name);
      })).then((kept) => {
        f.pending = [];
        f.failed = null;
        show(f, kept);
      }, (e) => {
        if (!done) run();
        const now = readMemory(name);
        f.pending.push(...f.kind.diff(f.view, now, false));
        f.view = now;
        refused(f, e);
      }).then(notice);
      f.chain = step;
      return step;
    },
    // Settles when every change so far is kept (or has failed).
    async settled() {
      for (;;) {
        const chains = [...files.values()].map((f) => f.chain);
        await Promise.all(chains);
        if (store && store.settled) await store.settled();
        if ([...files.values()].every((f, i) => f.chain === chains[i])) return;
      }
    },
    unsaved: () => [...files.values()].some((f) => f.pending.length > 0) || !!(store && store.unsaved && store.unsaved()),
  };
})();

var zlvPage = (() => {
  const keys = [];
  let wake = null;          // resolves the program's key wait
  let idleWaiters = [];
  let running = true;

  // As the window reads keys: letters, and "/" without Shift, as the
  // keyboard layout marks the key (e.key), so that the learner types the
  // letters printed on the keys; a letter's place whose key shows no Latin
  // letter stays that letter. Every other key by its place on a US keyboard
  // (e.code); the input method does not change what is typed.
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

  // Keys with Ctrl, Alt or Meta belong to the browser (find, address bar,
  // reload, menus): the tutor never sees them.
  function code(e) {
    const c = e.code, shift = e.shiftKey, caps = e.getModifierState('CapsLock');
    if (e.altKey || e.ctrlKey || e.metaKey) return -1;
    const marked = /^[a-z]$/i.test(e.key) ? e.key.toUpperCase() : null;
    const letter = marked ? [c, marked] : /^Key([A-Z])$/.exec(c), digit = /^Digit([0-9])$/.exec(c);
    const f = /^F([0-9]+)$/.exec(c);
    if (f && +f[1] >= 1 && +f[1] <= 10) return 314 + +f[1];
    const num = /^Numpad([0-9])$/.exec(c);
    if (num) return e.getModifierState('NumLock') ? num[1].charCodeAt(0) : pad[+num[1]];
    if (c === 'NumpadDecimal') return e.getModifierState('NumLock') ? 46 : 339;
    if (c in named) return named[c];
    if (e.key === '/' && !shift) return 47;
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

  // Sound may start only after a gesture: the first key brings it up. The
  // tones of one sound (those without a key read between them) are
  // scheduled one after the other and play while the program goes on; a new
  // sound cuts what is left of the last. Frequency 0 is a silence.
  let audio = null, gain = null, audioNext = 0, playing = [], newSound = true;
  function startAudio() {
    if (audio || typeof AudioContext === 'undefined') return;
    audio = new AudioContext();
    gain = audio.createGain();
    gain.gain.value = 0.08;
    gain.connect(audio.destination);
  }
  function square(frequency, ms) {
    if (!audio) return;
    if (newSound) {
      playing.forEach((o) => o.stop());
      playing = [];
      audioNext = 0;
      newSound = false;
    }
    const t = Math.max(audio.currentTime, audioNext);
    audioNext = t + ms / 1000;
    if (!frequency) return;
    const o = audio.createOscillator();
    o.type = 'square';
    o.frequency.value = frequency;
    o.connect(gain);
    o.start(t);
    o.stop(audioNext);
    o.onended = () => { playing = playing.filter((p) => p !== o); };
    playing.push(o);
  }

  // The first key is a gesture too: the browser is asked then to keep the
  // learner's files even when it runs short of space.
  let persistence = null;
  function askToPersist() {
    if (persistence || !(navigator.storage && navigator.storage.persist)) return;
    persistence = navigator.storage.persist().catch(() => false);
  }

  // Keys are taken by their position also while a system input method
  // composes (keyCode 229, "Process"): the tutor composes Chinese itself, and
  // the text an input method commits is not used.
  addEventListener('keydown', (e) => {
    const k = code(e);
    // Typing into the page's own form (joining a class) is not the tutor's.
    if (k < 0 || (e.target && e.target.tagName === 'INPUT')) return;
    // The program's keys are its own, also while the page's display list
    // has the focus (it is chosen with the mouse).
    if (document.activeElement instanceof HTMLSelectElement) document.activeElement.blur();
    if (k >= 32 || k === 8 || k === 9 || k === 13 || k === 27) e.preventDefault();
    startAudio();
    askToPersist();
    keys.push(k);
    if (Module.onKey) Module.onKey();
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }, true);

  // A change still on its way to storage: leaving asks first.
  addEventListener('beforeunload', (e) => {
    if (!zlvFiles.unsaved()) return;
    e.preventDefault();
    e.returnValue = '';
  });

  let endedResolve;
  const ended = new Promise((r) => { endedResolve = r; });

  return {
    // The program's half.
    key(take) {
      newSound = true;
      if (!keys.length) return -1;
      return take ? keys.shift() : keys[0];
    },
    waitKey(take) {
      zlvFiles.captureAll();
      idle();
      return new Promise((r) => { wake = r; }).then(() => this.key(take));
    },
    // Rows first .. first + rows - 1 of the 4:3 picture, RGBA bytes, of a
    // display of `displayRows` rows.
    show(rgba, width, height, first, rows, displayRows) {
      this.displayRows = displayRows;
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
    },
    bell() {
      square(880, 80);
      if (audio && this.soundLog) this.soundLog.push('bell');
    },
    recorded: (json) => zlvFiles.recorded(json),
    finish(messageOnScreen) {
      running = false;
      zlvFiles.captureAll();
      zlvFiles.settled().then(() => endedResolve({ messageOnScreen: !!messageOnScreen }));
    },
    // For the page and its tests.
    ended,
    get running() { return running; },
    titleAt: undefined,
    displayRows: 0,
    soundLog: null,   // an array: the tones and bells sounded, as --sound-log writes them
    persistence: () => persistence,
    // Settles when the program waits for a key, none is queued and what it
    // wrote is kept.
    idle() {
      const waiting = wake && !keys.length ? Promise.resolve() : new Promise((r) => idleWaiters.push(r));
      return waiting.then(() => zlvFiles.settled());
    },
  };
})();

// The program's exit unwinds as an ExitStatus from inside a resumed key
// wait; the page knows of the end from finish(). Anything else thrown ends
// the tutor, and the page says so.
for (const type of ['error', 'unhandledrejection']) {
  addEventListener(type, (e) => {
    const error = e.error || e.reason;
    if (error instanceof ExitStatus) e.preventDefault();
    else if (zlvPage.running && Module.onFailure) Module.onFailure('crashed', String(error && error.message || error || e.message));
  });
}
Module.onAbort = (what) => Module.onFailure && Module.onFailure('crashed', String(what));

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
  FS.mkdir(zlvFiles.home);
  FS.chdir(zlvFiles.home);
  addRunDependency('learner-files');
  zlvFiles.start().then(() => removeRunDependency('learner-files'), (e) => {
    console.error('tutor: cannot read the learner\'s files:', e);
    if (Module.onFailure) Module.onFailure('storage', String(e && e.message || e));
  });
});
