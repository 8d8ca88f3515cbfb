// The learning record in the browser: a character drill's run is still
// there after a reload, and the progress screens show it as the headless
// program shows its own record.db, pixel for pixel; two tabs that finish a
// run at the same moment both keep theirs; a run the browser refuses to
// keep is kept at the next wait. What the kept record.db holds is read by
// the native tutor's --report.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';

const why = await h.missing();
if (why && process.env.CI) throw new Error(`web tests cannot run: ${why}`);
if (why) console.log(`web tests skipped: ${why}`);

// The headless program's calendar starts on 2024-01-01, and the progress
// charts show the day: the page's clock starts there too.
const kStart = Date.UTC(2024, 0, 1, 8, 0, 0);
const shot = (name) => `<shot:${name}.png>`;

let web, codes;
before(async () => {
  if (why) return;
  web = await h.start();
  codes = new h.Codes();
});
after(async () => { if (web) await web.close(); });

const tab = (context, prepare) => h.tab(context, web.url, kStart, prepare);

// `tutor --report` on the record.db a page keeps.
async function report(page, name) {
  const dir = h.scratch(name);
  const kept = await h.kept(page, 'record.db');
  assert.ok(kept, 'a record.db is kept');
  writeFileSync(join(dir, 'record.db'), Buffer.from(kept));
  return execFileSync(join(h.env.bin, 'tutor'), ['--report'], { cwd: dir, env: { PATH: h.env.data }, encoding: 'utf8' });
}

test('a drill\'s run is in the record after a reload, on the same screens', { skip: why || false }, async () => {
  // A learner registers, leaves the single-character drill after 30
  // seconds and the tutor; back after a reload, they open 学习记录 and page
  // down to their weakest characters.
  const nav = new h.Nav();
  const visit = 'x' + h.typing(codes, '林小华') + '<enter>' + nav.go(9) + '<wait:30><esc>x' + nav.go(22);
  const back = new h.Nav();
  const comeBack = 'x<down><enter>' + back.go(24) + '<down>' + shot('characters') +
    '<pgdn><pgdn><pgdn><pgdn><pgdn>' + shot('weakest') + '<esc>' + back.go(22);
  const dir = h.scratch('web-record');
  for (const script of [visit, comeBack])
    assert.equal(h.headless(dir, 'vga', script, ['--clock', '08:00:00']).status, 0);

  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const t = await tab(context);
  await h.type(t.page, visit, t.clock);
  await t.page.evaluate(() => zlvPage.ended);
  t.clock.now = kStart;
  await t.page.clock.setFixedTime(kStart);
  await t.page.reload();
  await t.page.waitForFunction(() => window.zlvPage && zlvPage.titleAt !== undefined);
  const shots = await h.type(t.page, comeBack, t.clock);
  await t.page.evaluate(() => zlvPage.ended);
  h.compare(shots, dir);
  assert.match(await report(t.page, 'web-record-report'), /单字练习 \(character\): 1 run\n/);
  assert.deepEqual(t.errors, []);
  await context.close();
});

test('two tabs that finish a run at the same moment keep both', { skip: why || false }, async () => {
  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const tabs = [await tab(context), await tab(context)];
  const names = ['王芳', '李雷'];
  // Both open on an empty register, so both go straight to the name entry.
  for (const t of tabs) await h.type(t.page, 'x', t.clock);
  for (const [i, t] of tabs.entries())
    await h.type(t.page, h.typing(codes, names[i]) + '<enter>' + new h.Nav().go(9) + '<wait:30>', t.clock);
  // Esc ends both drills, and both write their run, at once.
  await Promise.all(tabs.map((t) => t.page.keyboard.press('Escape')));
  await Promise.all(tabs.map((t) => h.idle(t.page)));
  const out = await report(tabs[0].page, 'web-record-tabs');
  for (const name of names) assert.match(out, new RegExp(`Learner ${name}\n\n  单字练习 \\(character\\): 1 run\n`), out);
  for (const t of tabs) assert.deepEqual(t.errors, []);
  await context.close();
});

test('a run the browser refuses to keep is said, and kept at the next wait', { skip: why || false }, async () => {
  const context = await web.browser.newContext({ timezoneId: 'UTC' });
  const { page, errors, clock } = await tab(context, h.fullDisk);
  await h.type(page, 'x' + h.typing(codes, '王芳') + '<enter>' + new h.Nav().go(9) + '<wait:30>', clock);
  await h.idle(page);
  await page.evaluate(() => { window.full = true; });
  await h.type(page, '<esc>', clock);
  await h.idle(page);
  assert.ok((await page.textContent('#status')).includes('disk is full'));
  await page.evaluate(() => { window.full = false; });
  await h.type(page, 'x', clock);
  await h.idle(page);
  assert.match(await report(page, 'web-record-refused'), /单字练习 \(character\): 1 run\n/);
  assert.equal(await page.textContent('#status'), '', 'and the note is gone');
  assert.deepEqual(errors, []);
  await context.close();
});
