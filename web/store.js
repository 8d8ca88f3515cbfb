// Where the learner's files are kept between visits. The page sees only
// this small interface, so that they can live elsewhere (a class's server)
// as well:
//   open()               resolves once the kept files can be read; rejects
//                        when the browser keeps nothing for this page
//   load()               a Map of every kept file: name -> Uint8Array
//   read(name)           one kept file, or null
//   update(name, change) change(kept bytes or null) returns the new bytes
//                        (null: none). It runs against the kept copy and its
//                        result is stored in one step that no other tab can
//                        come between; resolves with what is kept then.
//   onChange(listener)   listener(name) when another tab changed a file
// Linked into tutor.js ahead of the page's half (--pre-js).

var zlvStore = (() => {
  // The database, store and records of the file system the page kept them
  // in before, so that a register kept then is read as it is.
  const dbName = '/learner', storeName = 'FILE_DATA', version = 21;
  const key = (name) => `/learner/${name}`;
  const fileMode = 0o100666;
  let db = null;
  const tabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('zelvan-tutor-files') : null;

  const done = (request) => new Promise((ok, fail) => {
    request.onsuccess = () => ok(request.result);
    request.onerror = () => fail(request.error);
  });
  const bytes = (entry) => {
    if (!entry || !entry.contents || !(entry.mode & 0o100000)) return null;
    const c = entry.contents;
    return new Uint8Array(c.buffer, c.byteOffset, c.byteLength).slice();
  };
  const same = (a, b) => a === b || (!!a && !!b && a.length === b.length && a.every((x, i) => x === b[i]));

  return {
    async open() {
      if (db) return;
      if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('no IndexedDB');
      const request = indexedDB.open(dbName, version);
      request.onupgradeneeded = () => {
        const s = request.result.createObjectStore(storeName);
        s.createIndex('timestamp', 'timestamp', { unique: false });
      };
      db = await done(request);
      // A newer page elsewhere upgrades the database: this one steps aside.
      db.onversionchange = () => db.close();
    },

    async load() {
      const files = new Map(), prefix = key('');
      const s = db.transaction(storeName).objectStore(storeName);
      const both = await Promise.all([done(s.getAllKeys()), done(s.getAll())]), keys = both[0], values = both[1];
      keys.forEach((k, i) => {
        const b = bytes(values[i]);
        if (typeof k === 'string' && k.startsWith(prefix) && b) files.set(k.slice(prefix.length), b);
      });
      return files;
    },

    async read(name) {
      return bytes(await done(db.transaction(storeName).objectStore(storeName).get(key(name))));
    },

    update(name, change) {
      return new Promise((ok, fail) => {
        const tx = db.transaction(storeName, 'readwrite'), s = tx.objectStore(storeName);
        let result = null, changed = false, error = null;
        const get = s.get(key(name));
        get.onsuccess = () => {
          try {
            const old = bytes(get.result);
            result = change(old);
            changed = !same(old, result);
            if (!changed) return;
            if (result) s.put({ timestamp: new Date(), mode: fileMode, contents: result }, key(name));
            else s.delete(key(name));
          } catch (e) {
            error = e;
            tx.abort();
          }
        };
        tx.oncomplete = () => {
          if (changed && tabs) tabs.postMessage(name);
          ok(result);
        };
        tx.onabort = () => fail(error || tx.error || new Error('not kept'));
      });
    },

    onChange(listener) {
      if (tabs) tabs.onmessage = (e) => listener(e.data);
    },
  };
})();
