// web/page.js's keyboard against the key table (platform/keys.h, as
// key_table prints it): every named key, F1 to F10, the keypad with and
// without Num Lock, letters with Shift and Caps Lock. The page runs in a
// bare context: only its key handler and its key queue are used.
//   node page_keys.mjs KEYS.json PAGE.js
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import vm from 'node:vm';

const [tableFile, pageFile] = process.argv.slice(2);
const table = JSON.parse(readFileSync(tableFile, 'utf8'));

function loadPage() {
  const listeners = {};
  const context = vm.createContext({
    addEventListener: (type, f) => { (listeners[type] ||= []).push(f); },
    Module: {},
    document: { activeElement: null, getElementById: () => null },
    navigator: {},
    HTMLSelectElement: class {},
    performance: { now: () => 0 },
    setTimeout,
  });
  vm.runInContext(readFileSync(pageFile, 'utf8'), context, { filename: pageFile });
  // The code the page queues for a key, -1 for none.
  return ({ code, shift = false, numLock = false, capsLock = false }) => {
    const e = { code, shiftKey: shift, ctrlKey: false, altKey: false, metaKey: false, isComposing: false,
      getModifierState: (m) => (m === 'NumLock' ? numLock : m === 'CapsLock' ? capsLock : false),
      preventDefault() {} };
    for (const f of listeners.keydown) f(e);
    return context.zlvPage.key(true);
  };
}

test('the page gives every key of the table its code', () => {
  const press = loadPage();
  for (const k of table.named)
    assert.equal(press({ code: k.browser, shift: k.shift }), k.code, `<${k.token}> (${k.browser})`);
  table.keypad.forEach((code, digit) => {
    assert.equal(press({ code: `Numpad${digit}` }), code || -1, `keypad ${digit} without Num Lock`);
    assert.equal(press({ code: `Numpad${digit}`, numLock: true }), 48 + digit, `keypad ${digit}`);
  });
  assert.equal(press({ code: 'NumpadDecimal' }), table.keypadPoint);
  assert.equal(press({ code: 'NumpadDecimal', numLock: true }), '.'.charCodeAt(0));
  assert.equal(press({ code: 'KeyA' }), 'a'.charCodeAt(0));
  assert.equal(press({ code: 'KeyA', shift: true }), 'A'.charCodeAt(0));
  assert.equal(press({ code: 'KeyA', capsLock: true }), 'A'.charCodeAt(0));
  assert.equal(press({ code: 'Digit7', shift: true }), '&'.charCodeAt(0));
  assert.equal(press({ code: 'F11' }), -1);
});
