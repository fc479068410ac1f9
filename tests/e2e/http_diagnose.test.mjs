// POST /api/diagnose on the real binary: the page's default request gets its
// balance sentence and working changes, a request with allocations gets an
// empty answer, faults and methods are answered as /api/solve answers them,
// config.json is never written, and other sites are refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { startServer } from './harness.mjs';
import { post, rawExchange, parseResponse } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const level = (heures, classes, quinzaine = false) => ({ heures_ce: heures, classes, quinzaine });
const prof = (name, base) => ({
  name, base, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [],
});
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
  assert.match(res.text, /^\{"causes":\[.*\],"changes":\[.*\],"tried":\d+,"complete":(true|false)\}\n$/);
  const answer = JSON.parse(res.text);
  assert.deepEqual(answer.causes, ['Les services de base demandent 72 h, mais les classes n\'en offrent que 62 h.']);
  assert.ok(answer.changes.length >= 1 && answer.changes.length <= 8);
  assert.ok(answer.tried >= answer.changes.length);
  for (const change of answer.changes) {
    assert.deepEqual(Object.keys(change), ['text', 'solutions', 'more', 'teacher', 'field', 'value']);
    assert.equal(change.field, 'base');
    // Applied as the page applies it, the change gives allocations.
    const changed = structuredClone(pageDefault);
    changed.teachers[change.teacher].base = change.value;
    const solved = JSON.parse((await post(`${server.url}/api/solve`, JSON.stringify(changed))).text);
    assert.ok(solved.solutions.length >= 1);
    assert.equal(change.solutions, solved.solutions.length);
    assert.equal(change.more, solved.too_many);
  }
  // Only the solves above wrote the file; restore and check the diagnosis alone.
  writeFileSync(server.configPath, 'previous');
  await post(`${server.url}/api/diagnose`, JSON.stringify(pageDefault));
  assert.equal(readFileSync(server.configPath, 'utf8'), 'previous');
});

test('a request that has allocations gets an empty answer', async () => {
  const solvable = { ...pageDefault, teachers: pageDefault.teachers.map((t) => ({ ...t, base: 15 })) };
  const res = await post(`${server.url}/api/diagnose`, JSON.stringify(solvable));
  assert.equal(res.text, '{"causes":[],"changes":[],"tried":0,"complete":true}\n');
});

test('faults and methods as on /api/solve, with nothing saved', async () => {
  writeFileSync(server.configPath, 'previous');
  for (const body of ['', '[]', '{"teachers":[{"base":18.5}]}', '{"structure":{"6e":{"classes":1001}}}']) {
    const res = await post(`${server.url}/api/diagnose`, body);
    assert.equal(res.status, 400, body);
    assert.match(res.text, /^Bad request: .+\n$/);
    assert.equal(res.headers.get('content-type'), 'text/plain; charset=utf-8');
  }
  for (const method of ['GET', 'PUT', 'post']) {
    const raw = await rawExchange(server.url,
      `${method} /api/diagnose HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
    const res = parseResponse(raw);
    assert.equal(res.status, 405, method);
    assert.equal(res.body, 'Method not allowed\n');
  }
  assert.equal(readFileSync(server.configPath, 'utf8'), 'previous');
});

test('another site may not ask: 403 as on every /api/ path', async () => {
  const { port } = new URL(server.url);
  for (const head of ['Origin: http://evil.example', 'Sec-Fetch-Site: cross-site']) {
    const res = parseResponse(await rawExchange(server.url,
      `POST /api/diagnose HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${head}\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull`));
    assert.equal(res.status, 403, head);
  }
  const own = parseResponse(await rawExchange(server.url,
    `POST /api/diagnose HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull`));
  assert.equal(own.status, 200);
  assert.equal(own.body, '{"causes":[],"changes":[],"tried":0,"complete":true}\n');
});
