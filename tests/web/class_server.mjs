// The browser edition from a class's server (zelvan-server), in chromium,
// on SQLite and on a PostgreSQL of the test's own (testlib/pg_scratch.sh):
// a teacher makes a class on the teacher's page; three learners on three
// browser contexts join it, drill and test, and see one leaderboard of all
// three; the teacher's page shows their runs; a learner's token cannot
// write another's record; a reload and a browser restart keep everything;
// the server stopped during a learner's drill and started again loses
// nothing; two servers on one PostgreSQL give the same answers.
//   node class_server.mjs      (ZLV_BIN_DIR, ZLV_WEB_DIR, ... as harness.mjs)
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as h from './harness.mjs';

const why = await h.missing();
if (why && process.env.CI) throw new Error(`web tests cannot run: ${why}`);
if (why) console.log(`web tests skipped: ${why}`);

const kStart = Date.UTC(2024, 0, 8, 8, 0, 0);
const kNames = ['王芳', '李雷', '韩梅梅'];
const kPassword = 'a teacher\'s password';
const serverBin = join(h.env.bin, 'zelvan-server');
const pgScratch = new URL('../../testlib/pg_scratch.sh', import.meta.url).pathname;

// zelvan-server serving the built page; stop() and start() again keep its port.
class Server {
  constructor(store) {
    this.store = store;
    this.port = 0;
  }
  async start() {
    const p = spawn(serverBin, ['--port', String(this.port), '--web', h.env.web, ...this.store], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.proc = p;
    this.log = '';
    p.stderr.on('data', (d) => { this.log += d; });
    const line = await new Promise((ok, fail) => {
      let out = '';
      p.stdout.on('data', (d) => { out += d; if (out.includes('\n')) ok(out); });
      p.on('exit', (status) => fail(new Error(`zelvan-server ended (${status}): ${this.log}`)));
    });
    this.port = Number(/127\.0\.0\.1:(\d+)\//.exec(line)[1]);
    this.url = `http://127.0.0.1:${this.port}/`;
  }
  async stop() {
    if (!this.proc || this.proc.exitCode !== null) return;
    const ended = new Promise((r) => this.proc.on('exit', r));
    this.proc.kill('SIGTERM');
    await ended;
  }
  command(args, input = '') {
    return execFileSync(serverBin, [...this.store, ...args], { input, encoding: 'utf8', stdio: 'pipe' });
  }
  // A learner's API, with their token.
  async api(token, path, init = {}) {
    const r = await fetch(this.url + 'api/v1/' + path,
      { ...init, headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json', ...(init.headers || {}) } });
    return { status: r.status, body: r.status === 204 ? null : await r.json() };
  }
}
const servers = [], browsers = [];
process.on('exit', () => servers.forEach((s) => s.proc && s.proc.kill('SIGKILL')));

// PostgreSQL, once for the run; null (with the reason) when it is not installed.
let pg = null, pgWhy = '';
function postgres(name) {
  if (!pg && !pgWhy) {
    try {
      const [dir] = execFileSync('bash', [pgScratch, 'start', String(process.pid)], { encoding: 'utf8' }).trim().split('\n');
      pg = dir;
    } catch (e) {
      pgWhy = `no PostgreSQL of the test's own: ${e.stderr || e.message}`;
    }
  }
  if (!pg) return null;
  return execFileSync('bash', [pgScratch, 'createdb', pg, name], { encoding: 'utf8' }).trim();
}

let web, codes, chromium;
before(async () => {
  if (why) return;
  web = await h.start();
  codes = new h.Codes();
  chromium = (await import('playwright-core')).chromium;
});
after(async () => {
  for (const b of browsers) await b.close().catch(() => {});
  if (web) await web.close();
  for (const s of servers) await s.stop();
  if (pg) execFileSync('bash', [pgScratch, 'stop', pg]);
});

// The page of the class's server: the join form, filled in, then the title.
async function joinClass(context, url, code, name) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.clock.setFixedTime(kStart);
  await page.goto(url + '?display=vga');
  await page.waitForSelector('#join:not([hidden])', { timeout: 20000 });
  await page.fill('#join input[name=code]', code.toLowerCase());
  await page.fill('#join input[name=name]', name);
  await page.click('#join button');
  await page.waitForFunction(() => window.zlvPage && zlvPage.titleAt !== undefined, null, { timeout: 20000 });
  return { page, errors, clock: { now: kStart } };
}

// The page again (reloaded, or in a restarted browser): no form, the title.
async function back(page) {
  await page.waitForFunction(() => window.zlvPage && zlvPage.titleAt !== undefined, null, { timeout: 20000 });
  assert.equal(await page.isVisible('#join'), false, 'no join form: the token is kept');
}

const kept = async (page, name) => {
  const b = await h.kept(page, name);
  return b && Buffer.from(b);
};
const state = async (page) => JSON.parse((await kept(page, 'class.json')).toString());
const gb = new TextDecoder('gb2312');
// Names in a register's records, in order.
const names = (register) => {
  const out = [];
  for (let at = 0; register && at + 31 <= register.length; at += 31) out.push(gb.decode(register.subarray(at, at + 20)).trimEnd());
  return out;
};
async function until(what, test, ms = 40000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await test()) return;
    assert.ok(Date.now() < end, `waited ${ms / 1000} s for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// Until the page's saves have all gone to the server.
const sent = (page) => until('the saves to go', async () => JSON.parse((await kept(page, 'outbox.json')) || '[]').length === 0);

// Learner k (join order) logs in from the pick list, does the element
// drill and the free test; `between` runs once the drill has begun.
async function drillAndTest(t, k, name, label, between = async () => {}) {
  const nav = new h.Nav();
  const login = 'x' + '<down>'.repeat(k + 1) + '<enter>';
  const register = await kept(t.page, 'user.tst');
  const answers = h.elementAnswers(codes, login + nav.go(8), `web-class-${label}-${k}`, { 'user.tst': register }).join('');
  const replay = new h.Nav();
  await h.type(t.page, login + replay.go(8), t.clock);
  await between();
  await h.type(t.page, answers + '<wait:30><esc>x' + replay.go(12) + h.typing(codes, name) + '<wait:30><esc>n', t.clock);
  await h.idle(t.page);
  return replay;
}

async function classRun(store, label) {
  const server = new Server(store);
  servers.push(server);
  await server.start();
  server.command(['teacher', 'add', 'anna'], kPassword + '\n');

  // The teacher makes the class on the teacher's page.
  const teacherContext = await web.browser.newContext();
  const teacher = await teacherContext.newPage();
  await teacher.goto(server.url + 'teacher');
  await teacher.fill('input[name=name]', 'anna');
  await teacher.fill('input[name=password]', kPassword);
  await teacher.click('form[action="/teacher/login"] button');
  await teacher.fill('form[action="/teacher/classes"] input[name=name]', '七年级一班');
  await teacher.click('form[action="/teacher/classes"] button');
  const code = (await teacher.textContent('.code')).trim();
  assert.match(code, /^[A-Z2-9]{8}$/);

  // Three learners, each in a browser of their own; the third keeps its
  // profile on disk, to be restarted.
  const profile = join(h.env.tmp, `web-class-profile-${label}`);
  rmSync(profile, { recursive: true, force: true });
  mkdirSync(profile, { recursive: true });
  const launch = async () => {
    const b = await chromium.launchPersistentContext(profile, { ...h.launchOptions(), timezoneId: 'UTC' });
    browsers.push(b);
    return b;
  };
  const contexts = [await web.browser.newContext({ timezoneId: 'UTC' }), await web.browser.newContext({ timezoneId: 'UTC' }), await launch()];
  const learners = [];
  for (let k = 0; k < 3; k++) learners.push(await joinClass(contexts[k], server.url, code, kNames[k]));
  const ids = await Promise.all(learners.map(async (t) => (await state(t.page)).learner.id));
  const tokens = await Promise.all(learners.map(async (t) => (await state(t.page)).token));
  assert.equal(new Set(tokens).size, 3);

  // 王芳 and 韩梅梅 drill and test; 李雷's server stops once the drill has
  // begun, and comes back when both are done.
  const navs = [];
  navs[0] = await drillAndTest(learners[0], 0, kNames[0], label);
  navs[1] = await drillAndTest(learners[1], 1, kNames[1], label, async () => {
    await h.idle(learners[1].page);
    await server.stop();
  });
  const status = await learners[1].page.textContent('#status');
  assert.ok(status.includes('等班级的服务器') && status.includes("class's server"), status);
  assert.ok(JSON.parse(await kept(learners[1].page, 'outbox.json')).length >= 2, 'the saves wait in the browser');
  await server.start();
  await sent(learners[1].page);
  navs[2] = await drillAndTest(learners[2], 2, kNames[2], label);

  // Each learner's record on the server, once their page has sent what it
  // had: both runs, once each, and the bests.
  for (const t of learners) await sent(t.page);
  for (let k = 0; k < 3; k++) {
    const r = await server.api(tokens[k], `learners/${ids[k]}`);
    assert.equal(r.status, 200);
    assert.deepEqual(r.body.runs.map((x) => x.activity), ['element', 'free'], `${kNames[k]}'s runs`);
    assert.ok(r.body.scores.zylx > 0 && r.body.scores.zycs > 0, `${kNames[k]}'s bests: ${JSON.stringify(r.body.scores)}`);
  }

  // One leaderboard, the whole class on it, on every learner's screen.
  const register = async () => Buffer.concat((await server.api(tokens[0], 'register')).body.learners
    .map((l) => Buffer.from(l.record, 'base64')));
  for (const [k, t] of learners.entries()) {
    // Kept fresh while the learner works: once the page has caught up with
    // the others' last saves, the leaderboard ranks them as they stand.
    const now = await register();
    await until('the register as the server has it', async () => {
      await h.type(t.page, '<left><right>', t.clock);
      return now.equals(await kept(t.page, 'user.tst'));
    });
    await h.type(t.page, navs[k].go(14), t.clock);
    await h.idle(t.page);
    assert.deepEqual(names(await kept(t.page, 'user.tst')), kNames);
    const board = gb.decode(await kept(t.page, 'lfb.tmp'));
    for (const n of kNames) assert.ok(board.includes(n), `${n} on the leaderboard`);
    await h.type(t.page, '<esc>', t.clock);
  }
  await h.idle(learners[0].page);

  // A learner's token writes only their own record.
  const forged = await learners[0].page.evaluate(async ([token, other]) => {
    const r = await fetch(`api/v1/learners/${other}/scores`, {
      method: 'PUT', headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ epoch: 1, scores: { zylx: 9, dzlx: 9, czlx: 9, zhcs: 9, zycs: 9 } }) });
    return r.status;
  }, [tokens[0], ids[1]]);
  assert.equal(forged, 403);

  // The teacher's page: the three, and their runs drawn.
  await teacher.reload();
  for (const n of kNames) assert.ok((await teacher.content()).includes(n), `${n} on the class's page`);
  await teacher.click(`a[href="/teacher/learners/${ids[0]}"]`);
  assert.equal(await teacher.locator('svg.chart').count(), 2, 'a chart for each activity');
  assert.ok((await teacher.content()).includes('自由测试'));

  // A reload keeps everything: no join, the register and the record.
  const a = learners[0].page;
  const before = { register: await kept(a, 'user.tst'), state: await state(a) };
  await a.reload();
  await back(a);
  assert.deepEqual(await kept(a, 'user.tst'), before.register);
  assert.equal((await state(a)).token, before.state.token);
  assert.equal((await kept(a, 'record.db')).subarray(0, 15).toString(), 'SQLite format 3');

  // So does a restart of the browser.
  const c = { register: await kept(learners[2].page, 'user.tst') };
  await contexts[2].close();
  contexts[2] = await launch();
  const again = await contexts[2].newPage();
  await again.clock.setFixedTime(kStart);
  await again.goto(server.url + '?display=vga');
  await back(again);
  assert.equal((await state(again)).token, tokens[2]);
  assert.deepEqual(names(await kept(again, 'user.tst')), kNames);
  assert.deepEqual((await kept(again, 'user.tst')).subarray(62), c.register.subarray(62), '韩梅梅\'s record as she left it');
  assert.equal((await server.api(tokens[2], `learners/${ids[2]}`)).body.runs.length, 2);

  // Two servers on one PostgreSQL give the same answers.
  if (store[0] === '--database') {
    const other = new Server(store);
    servers.push(other);
    await other.start();
    for (const path of ['register', 'leaderboard', `learners/${ids[1]}`]) {
      const [x, y] = [await server.api(tokens[1], path), await other.api(tokens[1], path)];
      assert.deepEqual(y, x, path);
    }
    await other.stop();
  }

  // 初始化个人纪录 in the class: the server takes the lower bests as the
  // reset they are.
  await h.type(a, 'x<down><enter>' + new h.Nav().go(15), learners[0].clock);
  await h.idle(a);
  await sent(a);
  assert.deepEqual((await server.api(tokens[0], `learners/${ids[0]}`)).body.scores,
    { zylx: 0, dzlx: 0, czlx: 0, zhcs: 0, zycs: 0 }, 'the reset on the server');

  for (const t of learners) assert.deepEqual(t.errors, []);
  for (const x of [teacherContext, contexts[0], contexts[1], contexts[2]]) await x.close();
  await server.stop();
}

test('a class on SQLite', { skip: why || false }, async () => {
  const dir = join(h.env.tmp, 'web-class-sqlite');
  rmSync(dir, { recursive: true, force: true });
  await classRun(['--data', dir], 'sqlite');
});

test('a class on PostgreSQL', { skip: why || false }, async (t) => {
  const conninfo = postgres('web_class');
  if (!conninfo) {
    if (process.env.CI) throw new Error(pgWhy);
    console.log(`web tests skipped: ${pgWhy}`);
    return t.skip(pgWhy);
  }
  await classRun(['--database', conninfo], 'postgres');
});
