// POST /api/solve on the real binary: answers byte for byte on small
// instances worked out by hand, the configuration saved first, faults, and
// concurrent solves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { startServer } from './harness.mjs';
import { post } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const teacher = (name, base, hsa, extra = {}) => ({
  name, base, hsa_max: hsa, max_niv: 0, max_classes_per_lvl: 0, requis: [], evite: [], ...extra,
});
const level = (heures, classes, quinzaine = false) => ({ heures_ce: heures, classes, quinzaine });

// Two teachers of base 0 who may take 4 h, one 3e class of 3.5 h (weight 7,
// halves 3 and 4), one split allowed: whole A, whole B, A 1.5 h with B 2 h,
// B 1.5 h with A 2 h.
const twoTeachers = {
  structure: { '3e': level(3.5, 1) },
  teachers: [teacher('A', 0, 4), teacher('B', 0, 4)],
  max_niv: 3,
  max_shared: 1,
};
const entry = (name, heures, niveaux, details) =>
  `"${name}":{"name":"${name}","heures":${heures},"niveaux":${JSON.stringify(niveaux)},"details":${JSON.stringify(details)}}`;
const whole3e = ['1 classe de 3e (classe entière)'];
const twoTeachersAnswer = '{"solutions":[' + [
  `{${entry('A', 3.5, ['3e'], whole3e)},${entry('B', 0, [], [])}}`,
  `{${entry('A', 0, [], [])},${entry('B', 3.5, ['3e'], whole3e)}}`,
  `{${entry('A', 1.5, ['3e'], ['1 classe de 3e (partagée, 1,5 h)'])},${entry('B', 2, ['3e'], ['1 classe de 3e (partagée, 2 h)'])}}`,
  `{${entry('A', 2, ['3e'], ['1 classe de 3e (partagée, 2 h)'])},${entry('B', 1.5, ['3e'], ['1 classe de 3e (partagée, 1,5 h)'])}}`,
].join(',') + '],"too_many":false}\n';

test('answers every distinct allocation in search order, byte for byte', async () => {
  const res = await post(`${server.url}/api/solve`, JSON.stringify(twoTeachers));
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'application/json');
  assert.equal(res.text, twoTeachersAnswer);
});

test('identical classes count once; quinzaine and plural lines; markup escaped', async () => {
  // Two 6e classes of 4 h + quinzaine (weight 9) between "<B>" who must reach
  // at least 4 h and "&" who may take 9 h: only whole placements (no split).
  const request = {
    structure: { '6e': level(4, 2, true) },
    teachers: [teacher('<B>', 4, 5), teacher('&', 0, 9)],
    max_niv: 3,
    max_shared: 0,
  };
  const res = await post(`${server.url}/api/solve`, JSON.stringify(request));
  assert.equal(res.status, 200);
  assert.equal(res.text,
    '{"solutions":[{"\\u0026":{"name":"\\u0026","heures":0,"niveaux":[],"details":[]},' +
    '"\\u003cB\\u003e":{"name":"\\u003cB\\u003e","heures":9,"niveaux":["6e"],' +
    '"details":["2 classes de 6e (classe entière + AB en quinzaine)"]}},' +
    '{"\\u0026":{"name":"\\u0026","heures":4.5,"niveaux":["6e"],' +
    '"details":["1 classe de 6e (classe entière + AB en quinzaine)"]},' +
    '"\\u003cB\\u003e":{"name":"\\u003cB\\u003e","heures":4.5,"niveaux":["6e"],' +
    '"details":["1 classe de 6e (classe entière + AB en quinzaine)"]}}],"too_many":false}\n');
});

test('no allocation: solutions null; more than 50: 50 and the flag', async () => {
  const none = await post(`${server.url}/api/solve`, JSON.stringify({
    structure: { '6e': level(4, 1) }, teachers: [teacher('A', 18, 0)], max_niv: 3, max_shared: 0,
  }));
  assert.equal(none.text, '{"solutions":null,"too_many":false}\n');

  // Six 5e classes of 1 h among four teachers with room for all: far more
  // than 50 distinct load patterns.
  const many = await post(`${server.url}/api/solve`, JSON.stringify({
    structure: { '5e': level(1, 6) },
    teachers: ['P', 'Q', 'R', 'S'].map((n) => teacher(n, 0, 6)),
    max_niv: 3, max_shared: 0,
  }));
  const answer = JSON.parse(many.text);
  assert.equal(answer.solutions.length, 50);
  assert.equal(answer.too_many, true);
  assert.ok(!/\s/.test(many.text.slice(0, -1).replace(/"[^"]*"/g, '')), 'no white space outside strings');
});

test('the request is saved to config.json before the answer; faults save nothing', async () => {
  writeFileSync(server.configPath, 'previous');
  const res = await post(`${server.url}/api/solve`, JSON.stringify(twoTeachers));
  assert.equal(res.status, 200);
  const saved = readFileSync(server.configPath, 'utf8');
  assert.match(saved, /^\{\n  "structure": \{\n    "3e": \{\n      "heures_ce": 3.5,/);
  assert.equal((await (await fetch(`${server.url}/api/config`)).text()), saved);

  for (const body of ['', '{"teachers": 5}', '{"max_shared": 1e2}']) {
    const bad = await post(`${server.url}/api/solve`, body);
    assert.equal(bad.status, 400);
    assert.match(bad.text, /^Bad request: [^\n]+\n$/);
    assert.equal(readFileSync(server.configPath, 'utf8'), saved);
  }
});

test('a request too large to prepare is refused with one clear line', async () => {
  const res = await post(`${server.url}/api/solve`, JSON.stringify({
    structure: { '6e': level(4, 1e15) }, teachers: [teacher('A', 0, 1)], max_niv: 3, max_shared: 0,
  }));
  assert.equal(res.status, 400);
  assert.match(res.text, /^Bad request: [^\n]*classes[^\n]*\n$/);
  assert.equal(server.proc.exitCode, null);
});

test('a request whose answer could pass 64 MiB is refused before any work, on every form endpoint', async () => {
  // 200 teachers with names of 4,000 characters: 50 allocations would write
  // each name 100 times, some 80 MB.
  const before = readFileSync(server.configPath, 'utf8');
  const huge = JSON.stringify({
    structure: { '3e': level(1, 1) },
    teachers: Array.from({ length: 200 }, (_, i) => teacher(`${i}`.padEnd(4000, 'x'), 0, 1)),
    max_niv: 3,
    max_shared: 0,
  });
  for (const path of ['/api/solve', '/api/diagnose']) {
    const res = await post(`${server.url}${path}`, huge);
    assert.equal(res.status, 400, path);
    assert.match(res.text, /^Bad request: [^\n]*64 MiB[^\n]*\n$/, path);
  }
  assert.equal(readFileSync(server.configPath, 'utf8'), before);
  // A large school's names pass.
  const school = await post(`${server.url}/api/solve`, JSON.stringify({
    structure: { '6e': level(4, 10), '5e': level(3.5, 10), '4e': level(3.5, 10), '3e': level(3.5, 10) },
    teachers: Array.from({ length: 30 }, (_, i) => teacher(`PROFESSEUR AU NOM TRÈS LONG NUMÉRO ${i}`, 0, 18)),
    max_niv: 3,
    max_shared: 0,
  }));
  assert.equal(school.status, 200);
});

test('eight solves at once each get their own answer', async () => {
  const answers = await Promise.all(Array.from({ length: 8 }, () =>
    post(`${server.url}/api/solve`, JSON.stringify(twoTeachers))));
  for (const res of answers) {
    assert.equal(res.status, 200);
    assert.equal(res.text, twoTeachersAnswer);
  }
  assert.match(readFileSync(server.configPath, 'utf8'), /"max_shared": 1\n\}$/);
});
