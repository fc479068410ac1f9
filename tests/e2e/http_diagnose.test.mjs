// POST /api/diagnose on the real binary: the page's default request gets its
// balance sentence and working changes, a request that needs two changes gets
// pairs, a request with allocations gets an empty answer, faults and methods
// are answered as /api/solve answers them, config.json is never written, and
// other sites are refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { startServer } from './harness.mjs';
import { post, rawExchange, parseResponse, assertOnlyPostServed, assertForeignSitesRefused } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const level = (heures, classes, quinzaine = false) => ({ heures_ce: heures, classes, quinzaine });
const prof = (name, base) => ({
  name, base, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [],
});
const NBSP = '\u00a0';
const diagnose = async (body) => {
  const res = await post(`${server.url}/api/diagnose`, JSON.stringify(body));
  assert.equal(res.status, 200);
  return JSON.parse(res.text);
};
const solve = async (body) => JSON.parse((await post(`${server.url}/api/solve`, JSON.stringify(body))).text);

// The changes applied as the page applies them: indices are those of the
// request as sent, so a teacher left out goes last.
function applied(request, changes) {
  const changed = structuredClone(request);
  for (const change of changes) {
    if (change.field === 'max_shared') changed.max_shared = change.value;
    else if (change.field !== 'retirer') changed.teachers[change.teacher][change.field] = change.value;
  }
  const leaving = changes.filter((c) => c.field === 'retirer').map((c) => c.teacher).sort((a, b) => b - a);
  for (const t of leaving) changed.teachers.splice(t, 1);
  return changed;
}

const pageDefault = {
  structure: { '6e': level(4.5, 4, true), '5e': level(3.5, 4), '4e': level(3.5, 4), '3e': level(3.5, 4) },
  teachers: ['PROF 1', 'PROF 2', 'PROF 3', 'PROF 4'].map((n) => prof(n, 18)),
  max_niv: 3,
  max_shared: 0,
};

test('the page default: the balance sentence and changes that solve', async () => {
  writeFileSync(server.configPath, 'previous');
  const res = await post(`${server.url}/api/diagnose`, JSON.stringify(pageDefault));
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'application/json');
  assert.match(res.text,
    /^\{"causes":\[.*\],"changes":\[.*\],"pairs":\[\],"tried":\d+,"complete":(true|false)\}\n$/);
  const answer = JSON.parse(res.text);
  assert.deepEqual(answer.causes, ['Les services de base demandent 72 h, mais les classes n\'en offrent que 62 h.']);
  assert.equal(answer.changes.length, 4);
  assert.ok(answer.tried >= answer.changes.length);
  for (const change of answer.changes) {
    assert.deepEqual(Object.keys(change), ['text', 'solutions', 'more', 'teacher', 'field', 'value']);
    assert.equal(change.field, 'base');
    assert.equal(change.text, `PROF ${change.teacher + 1}${NBSP}: 5 h ici, complément de service de 13 h ailleurs`);
    // Applied as the page applies it, the change gives allocations.
    const solved = await solve(applied(pageDefault, [change]));
    assert.ok(solved.solutions.length >= 1);
    assert.equal(change.solutions, solved.solutions.length);
    assert.equal(change.more, solved.too_many);
  }
  // Only the solves above wrote the file; restore and check the diagnosis alone.
  writeFileSync(server.configPath, 'previous');
  await post(`${server.url}/api/diagnose`, JSON.stringify(pageDefault));
  assert.equal(readFileSync(server.configPath, 'utf8'), 'previous');
});

test('a teacher left out: value true, the card removed', async () => {
  // 36 h of classes for three teachers of 18 h.
  const three = {
    structure: { '5e': level(3, 12) },
    teachers: ['A', 'B', 'C'].map((n) => ({ ...prof(n, 18), hsa_max: 0, max_classes_per_lvl: 6 })),
    max_niv: 3,
    max_shared: 0,
  };
  const answer = await diagnose(three);
  const out = answer.changes.filter((c) => c.field === 'retirer');
  assert.equal(out.length, 3);
  for (const change of out) {
    assert.deepEqual(Object.keys(change), ['text', 'solutions', 'more', 'teacher', 'field', 'value']);
    assert.equal(change.value, true);
    assert.equal(change.text, `Retirer ${three.teachers[change.teacher].name} de cette répartition`);
    assert.equal(change.solutions, (await solve(applied(three, [change]))).solutions.length);
  }
});

test('two changes together when no single one works', async () => {
  // A requires a level without classes, and the bases ask 15 h of 12 h.
  const twoFaults = {
    structure: { '5e': level(3, 4) },
    teachers: [{ ...prof('A', 6), hsa_max: 0, requis: ['3e'] }, { ...prof('ÉLISE', 9), hsa_max: 0 }],
    max_niv: 3,
    max_shared: 0,
  };
  const answer = await diagnose(twoFaults);
  assert.deepEqual(answer.changes, []);
  assert.ok(answer.pairs.length >= 2 && answer.pairs.length <= 4);
  for (const pair of answer.pairs) {
    assert.deepEqual(Object.keys(pair), ['text', 'solutions', 'more', 'changes']);
    assert.match(pair.text, new RegExp(`^Deux changements ensemble${NBSP}: .+ et .+$`));
    assert.equal(pair.changes.length, 2);
    for (const change of pair.changes) assert.deepEqual(Object.keys(change), ['text', 'teacher', 'field', 'value']);
    const solved = await solve(applied(twoFaults, pair.changes));
    assert.equal(pair.solutions, solved.solutions.length);
    assert.equal(pair.more, solved.too_many);
  }
  assert.deepEqual(answer.pairs[0].changes[0],
    { text: 'Ne plus exiger le niveau 3e pour A', teacher: 0, field: 'requis', value: [] });
});

test('a request that has allocations gets an empty answer', async () => {
  const solvable = { ...pageDefault, teachers: pageDefault.teachers.map((t) => ({ ...t, base: 15 })) };
  const res = await post(`${server.url}/api/diagnose`, JSON.stringify(solvable));
  assert.equal(res.text, '{"causes":[],"changes":[],"pairs":[],"tried":0,"complete":true}\n');
});

test('faults and methods as on /api/solve, with nothing saved', async () => {
  writeFileSync(server.configPath, 'previous');
  for (const body of ['', '[]', '{"teachers":[{"base":18.5}]}', '{"structure":{"6e":{"classes":1001}}}']) {
    const res = await post(`${server.url}/api/diagnose`, body);
    assert.equal(res.status, 400, body);
    assert.match(res.text, /^Bad request: .+\n$/);
    assert.equal(res.headers.get('content-type'), 'text/plain; charset=utf-8');
  }
  await assertOnlyPostServed(server.url, '/api/diagnose');
  assert.equal(readFileSync(server.configPath, 'utf8'), 'previous');
});

test('another site may not ask: 403 as on every /api/ path', async () => {
  await assertForeignSitesRefused(server.url, '/api/diagnose');
  const { port } = new URL(server.url);
  const own = parseResponse(await rawExchange(server.url,
    `POST /api/diagnose HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull`));
  assert.equal(own.status, 200);
  assert.equal(own.body, '{"causes":[],"changes":[],"pairs":[],"tried":0,"complete":true}\n');
});
