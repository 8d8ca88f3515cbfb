// The learner's files when the page came from a class's server
// (zelvan-server), behind the interface of zlvStore (web/store.js), whose
// copy in this browser it keeps as well:
//   user.tst   the class's register, so that the leaderboard ranks the class
//   record.db  the learner's learning record, as the server keeps it
//   lfb.tmp    the last leaderboard shown
// The learner's token, the class and their name are kept beside the files
// (class.json). What the learner changes goes to the server as it changes:
// their own scores, each finished run (as the tutor's record tells it,
// recorded()) and lfb.tmp. A save waits in this browser (outbox.json) until
// the server takes it, sent again after a lost answer with the same key, so
// that it counts once. Linked into tutor.js after store.js (--pre-js).
//   here()       resolves true when the page came from a class's server
//   open(), load(), read(), update(), onChange()   as zlvStore's
//   recorded(json)   the record's write, to be sent
//   poke()       the program waits for a key
//   settled(), unsaved()   the saves on their way into the outbox

var zlvClassStore = (() => {
  const local = zlvStore;
  const api = 'api/v1/';
  const stateFile = 'class.json', outboxFile = 'outbox.json';
  const record = 31;
  const text = new TextDecoder(), utf8 = new TextEncoder();
  let opened = null;
  let state = null;       // { token, learner: { id, name, epoch }, class: { id, name } }
  let roster = [];        // the register as the server gave it: [{ id, name, record }]
  let etag = null;
  let listener = () => {};
  let writes = Promise.resolve(), writing = 0;
  let pumping = null, more = false, retry = null, retryMs = 1000;

  const fromJson = (b) => (b ? JSON.parse(text.decode(b)) : null);
  const toJson = (v) => utf8.encode(JSON.stringify(v));
  const same = (a, b) => a === b || (!!a && !!b && a.length === b.length && a.every((x, i) => x === b[i]));
  const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
  const unbase64 = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
  const nameOf = (r) => {
    const end = r.subarray(0, 20).indexOf(0);
    return r.subarray(0, end < 0 ? 20 : end);
  };
  const records = (b) => {
    const out = [];
    for (let at = 0; b && at + record <= b.length; at += record) out.push(b.subarray(at, at + record));
    return out;
  };
  const scoresOf = (r) => {
    const v = (k) => { const x = r[21 + 2 * k] | (r[22 + 2 * k] << 8); return x > 32767 ? x - 65536 : x; };
    return { zylx: v(0), dzlx: v(1), czlx: v(2), zhcs: v(3), zycs: v(4) };
  };
  // The scores a record holds lower than it did: the page's merge lowers a
  // best only for a reset, which the server must be told of.
  const resetOf = (was, now) => {
    if (!was) return [];
    const a = scoresOf(was), b = scoresOf(now);
    return Object.keys(b).filter((k) => b[k] < a[k]);
  };
  // A key no other save has: 128 random bits (crypto.randomUUID needs a
  // secure context, which a class's plain-HTTP address is not).
  const newKey = () => Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');

  const notice = (what) => Module.onServer && Module.onServer(what);

  // fetch, with the learner's token; a network failure throws { offline }.
  async function call(method, path, { body, type = 'application/json', headers = {} } = {}) {
    const h = Object.assign({}, headers);
    if (state && state.token) h.Authorization = 'Bearer ' + state.token;
    if (body !== undefined) h['Content-Type'] = type;
    try {
      return await fetch(api + path, { method, headers: h, body, cache: 'no-store', signal: AbortSignal.timeout(15000) });
    } catch (e) {
      throw { offline: String(e && e.message || e) };
    }
  }
  const keep = (name, value) => local.update(name, () => (value === null ? null : toJson(value)));

  // ---- the register ----

  function mine() {
    const me = roster.find((l) => l.id === state.learner.id);
    return me ? nameOf(me.record) : null;
  }
  function memberOf(name) {
    return roster.find((l) => same(nameOf(l.record), name));
  }
  // The server's register, with this learner's record as this browser has
  // it (it may be newer than the one the server has yet).
  function merged(kept) {
    const me = mine(), own = records(kept).find((r) => me && same(nameOf(r), me));
    const list = roster.map((l) => (own && l.id === state.learner.id ? own : l.record));
    const out = new Uint8Array(list.length * record);
    list.forEach((r, k) => out.set(r, k * record));
    return out;
  }
  async function fetchRegister() {
    const r = await call('GET', 'register', { headers: etag ? { 'If-None-Match': etag } : {} });
    if (r.status === 304) return false;
    if (!r.ok) throw { status: r.status };
    const body = await r.json();
    etag = r.headers.get('ETag');
    roster = body.learners.map((l) => ({ id: l.id, name: l.name, record: unbase64(l.record) }));
    state.learner = body.me;
    state.class = body.class;
    return true;
  }
  // Newcomers and others' new scores, for the leaderboard: every ten
  // seconds, after each save of the learner's scores, and while the learner
  // is at work (the program waits for keys) every three seconds at most.
  let refreshed = 0;
  async function refresh() {
    refreshed = Date.now();
    try {
      if (!(await fetchRegister())) return;
    } catch (e) {
      return;
    }
    let changed = false;
    await local.update('user.tst', (kept) => {
      const now = merged(kept);
      changed = !same(now, kept);
      return now;
    });
    if (changed) listener('user.tst');
  }

  // ---- the outbox ----

  const outbox = async () => fromJson(await local.read(outboxFile)) || [];
  // A save, kept before it is sent; `coalesce`: it replaces the one of that
  // name still waiting (only the last scores or lfb.tmp matter, and the
  // resets of the scores it replaces).
  function enqueue(entry, coalesce) {
    entry.key = newKey();
    entry.epoch = state.learner.epoch;
    if (coalesce) entry.coalesce = coalesce;
    ++writing;
    writes = writes
      .then(() => local.update(outboxFile, (old) => {
        const all = fromJson(old) || [], list = all.filter((e) => !coalesce || e.coalesce !== coalesce);
        if (entry.reset) {
          const replaced = all.filter((e) => !list.includes(e));
          entry.reset = [...new Set(replaced.flatMap((e) => e.reset || []).concat(entry.reset))];
        }
        list.push(entry);
        return toJson(list);
      }))
      .then(() => { pump(); }, (e) => console.error('tutor: cannot keep a save for the server:', e))
      .finally(() => --writing);
  }
  const drop = (test) => local.update(outboxFile, (old) => toJson((fromJson(old) || []).filter((e) => !test(e))));

  function send(e) {
    const learner = 'learners/' + (e.id || state.learner.id);
    const headers = { 'Idempotency-Key': e.key };
    if (e.kind === 'scores') return call('PUT', learner + '/scores', { headers, body: JSON.stringify({ epoch: e.epoch, scores: e.scores, reset: e.reset || [] }) });
    if (e.kind === 'run') return call('POST', learner + '/runs', { headers, body: JSON.stringify({ epoch: e.epoch, record: e.record }) });
    if (e.kind === 'clear') return call('POST', learner + '/record/clear', { headers, body: JSON.stringify({ epoch: e.epoch }) });
    return call('PUT', learner + '/files/' + e.name + '?epoch=' + e.epoch,
      { headers, body: unbase64(e.bytes), type: 'application/octet-stream' });
  }

  // Sends what waits, oldest first, one at a time; what the server cannot
  // take now waits for the next try (backing off to ten seconds).
  function pump() {
    more = true;
    if (!pumping) {
      pumping = (async () => {
        while (more) {
          more = false;
          for (;;) {
            const list = await outbox();
            if (!list.length) break;
            const e = list[0];
            let r;
            try {
              r = await send(e);
            } catch (offline) {
              r = null;
            }
            if (!r || r.status >= 500 || r.status === 429 || r.status === 408 || r.status === 401) {
              notice(r && r.status === 401 ? 'revoked' : 'waiting');
              clearTimeout(retry);
              retry = setTimeout(pump, retryMs);
              retryMs = Math.min(retryMs * 2, 10000);
              return;
            }
            retryMs = 1000;
            if (r.status === 409) {
              // The teacher reset the record since this page read it: what
              // was made before is not theirs any more.
              await drop((x) => x.epoch <= e.epoch);
              notice('reset');
              continue;
            }
            await drop((x) => x.key === e.key);
            if (r.status === 403) notice('notYours');
            else if (!r.ok) console.error('tutor: the class server refused a save:', r.status, await r.text());
            else if (e.kind === 'scores') refresh();
          }
          notice(null);
        }
      })().finally(() => { pumping = null; });
    }
    return pumping;
  }

  // ---- joining ----

  async function join() {
    let why = '';
    for (;;) {
      const { code, name } = await Module.askToJoin(why);
      let r;
      try {
        r = await call('POST', 'join', { body: JSON.stringify({ code, name }) });
      } catch (e) {
        why = 'offline';
        continue;
      }
      const body = await r.json().catch(() => ({}));
      if (r.status === 201) return { token: body.token, learner: body.learner, class: body.class };
      why = body.message || String(r.status);
    }
  }

  return {
    async here() {
      opened = opened || local.open();
      await opened;
      if ((state = fromJson(await local.read(stateFile))) || /[#&]token=/.test(location.hash)) return true;
      try {
        const r = await fetch(api + 'hello', { cache: 'no-store', signal: AbortSignal.timeout(10000) });
        return r.ok && (await r.json()).server === 'zelvan-server';
      } catch (e) {
        return false;
      }
    },

    async open() {
      await opened;
      // The teacher's new link: this machine is the learner's now.
      const link = /[#&]token=([A-Za-z0-9_-]{43})/.exec(location.hash);
      if (link) {
        state = { token: link[1] };
        history.replaceState(null, '', location.pathname + location.search);
      }
      if (state) {
        try {
          const r = await call('GET', 'me');
          if (r.status === 401) {
            state = null;
            notice('revoked');
          } else if (r.ok) {
            const me = await r.json();
            state.learner = me.learner;
            state.class = me.class;
          }
        } catch (offline) {
          if (!state.learner) throw new Error('the class server cannot be reached');
        }
      }
      if (!state || !state.learner) state = await join();
      await keep(stateFile, state);
      if (Module.onClass) Module.onClass(state.class.name, state.learner.name);
      addEventListener('online', pump);
      setInterval(() => { if (!document.hidden) refresh(); }, 10000);
      document.addEventListener('visibilitychange', () => { if (!document.hidden) refresh(); });
    },

    async load() {
      // What waits from an earlier visit goes first; while anything still
      // waits, this browser's copy is the newer one.
      await pump();
      if (!(await outbox()).length) {
        try {
          etag = null;
          await fetchRegister();
          await keep(stateFile, state);
          const rec = await call('GET', 'learners/' + state.learner.id + '/record.db');
          const lfb = await call('GET', 'learners/' + state.learner.id + '/files/lfb.tmp');
          if (!rec.ok) throw { status: rec.status };
          const register = merged(null);
          await local.update('user.tst', () => register);
          const db = new Uint8Array(await rec.arrayBuffer());
          await local.update('record.db', () => db);
          if (lfb.ok) {
            const bytes = new Uint8Array(await lfb.arrayBuffer());
            await local.update('lfb.tmp', () => bytes);
          }
        } catch (e) {
          console.warn('tutor: the class server cannot be reached; the copy in this browser is used', e);
          notice('waiting');
        }
      }
      const files = await local.load();
      files.delete(stateFile);
      files.delete(outboxFile);
      return files;
    },

    read: (name) => local.read(name),

    async update(name, change) {
      let before = null;
      const kept = await local.update(name, (old) => {
        before = old;
        return change(old);
      });
      if (name === 'lfb.tmp' && kept) enqueue({ kind: 'file', name, bytes: base64(kept) }, 'lfb.tmp');
      if (name !== 'user.tst') return kept;
      // The records that changed: this learner's own are saved; another
      // class member's are sent (and refused); a name new to the class
      // stays in this browser.
      const was = records(before), me = mine();
      if (records(kept).length < was.length) notice('emptied');
      for (const r of records(kept)) {
        if (was.some((w) => same(w, r))) continue;
        const name = nameOf(r), member = memberOf(name);
        const save = { kind: 'scores', scores: scoresOf(r), reset: resetOf(was.find((w) => same(nameOf(w), name)), r) };
        if (me && same(name, me)) enqueue(save, 'scores');
        else if (member) enqueue(Object.assign(save, { id: member.id }));
        else notice('notInClass');
      }
      return kept;
    },

    onChange(l) {
      listener = l;
      local.onChange(l);
    },

    recorded(json) {
      const w = JSON.parse(json);
      if (w.clear === 'all') return notice('emptied');
      if (w.clear === 'learner') {
        const member = roster.find((l) => l.name === w.learner);
        if (member) enqueue({ kind: 'clear', id: member.id });
        return;
      }
      enqueue({ kind: 'run', record: w });
    },

    // The program waits for a key.
    poke() {
      if (state && Date.now() - refreshed > 3000) refresh();
    },
    settled: () => writes,
    unsaved: () => writing > 0,
  };
})();
