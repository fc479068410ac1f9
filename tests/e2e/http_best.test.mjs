// POST /api/best?by=… on the real binary: the best 50 of all allocations by
// each criterion with the total, records byte for byte as /api/solve writes
// them, faults as /api/solve answers them, config.json never written, and
// other sites refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { startServer } from './harness.mjs';
import { post, rawExchange, parseResponse, assertOnlyPostServed, assertForeignSitesRefused } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const level = (heures, classes, quinzaine = false) => ({ heures_ce: heures, classes, quinzaine });
const prof = (name, base, hsa_max = 2) => ({
  name, base, hsa_max, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [],
});
// The page's structure with bases of 15 h and two shared classes: far more
// than 50 allocations.
const many = {
  structure: { '6e': level(4.5, 4, true), '5e': level(3.5, 4), '4e': level(3.5, 4), '3e': level(3.5, 4) },
  teachers: ['PROF 1', 'PROF 2', 'PROF 3', 'PROF 4'].map((n) => prof(n, 15)),
  max_niv: 3,
  max_shared: 2,
};
const criteria = ['preparations', 'partages', 'profs_hsa', 'hsa_max', 'ecart_hsa'];

// The criteria of one record, from what it shows: hours, levels, share lines.
function valuesOf(solution, bases) {
  const entries = Object.values(solution);
  const overtime = entries.map((e) => e.heures - bases[e.name]);
  const shares = entries.flatMap((e) => e.details).filter((d) => d.includes('partagée')).length;
  return {
    preparations: entries.reduce((n, e) => n + e.niveaux.length, 0),
    partages: shares / 2,
    profs_hsa: overtime.filter((o) => o > 0).length,
    hsa_max: Math.max(...overtime),
    ecart_hsa: Math.max(...overtime) - Math.min(...overtime),
  };
}

test('each criterion: 50 records ranked, the total, nothing saved', async () => {
  writeFileSync(server.configPath, 'previous');
  const bases = Object.fromEntries(many.teachers.map((t) => [t.name, t.base]));
  let total;
  for (const by of criteria) {
    const res = await post(`${server.url}/api/best?by=${by}`, JSON.stringify(many));
    assert.equal(res.status, 200, by);
    assert.equal(res.headers.get('content-type'), 'application/json');
    assert.match(res.text, new RegExp(
      `^\\{"solutions":\\[.*\\],"too_many":true,"total":\\d+,"total_exact":true,"by":"${by}","complete":true\\}\\n$`));
    const answer = JSON.parse(res.text);
    assert.equal(answer.solutions.length, 50);
    total ??= answer.total;
    assert.equal(answer.total, total, 'every criterion counts the same allocations');
    assert.ok(total > 50);
    // Lower is better: the chosen criterion never decreases down the list.
    const values = answer.solutions.map((s) => valuesOf(s, bases)[by]);
    for (let i = 1; i < values.length; i++) assert.ok(values[i - 1] <= values[i], `${by} at ${i}`);
  }
  assert.equal(readFileSync(server.configPath, 'utf8'), 'previous');
});

test('with 50 or fewer: the records of /api/solve, reordered', async () => {
  // Two teachers of 9 h, five classes, one shared: 12 allocations.
  const few = {
    structure: { '6e': level(4.5, 2, true), '5e': level(3.5, 2), '3e': level(3.5, 1) },
    teachers: [prof('PROF 1', 9), prof('PROF 2', 9)],
    max_niv: 3,
    max_shared: 1,
  };
  const solved = JSON.parse((await post(`${server.url}/api/solve`, JSON.stringify(few))).text);
  assert.ok(solved.solutions.length > 1 && solved.solutions.length <= 50);
  const best = JSON.parse((await post(`${server.url}/api/best?by=ecart_hsa`, JSON.stringify(few))).text);
  assert.equal(best.too_many, false);
  assert.equal(best.total, solved.solutions.length);
  const text = (list) => list.map((s) => JSON.stringify(s)).sort();
  assert.deepEqual(text(best.solutions), text(solved.solutions));
});

test('faults and methods as on /api/solve; an unknown criterion names the known ones', async () => {
  writeFileSync(server.configPath, 'previous');
  for (const body of ['', '[]', '{"teachers":[{"base":18.5}]}', '{"structure":{"6e":{"classes":1001}}}']) {
    const res = await post(`${server.url}/api/best?by=partages`, body);
    assert.equal(res.status, 400, body);
    assert.match(res.text, /^Bad request: .+\n$/);
  }
  for (const target of ['/api/best', '/api/best?by=', '/api/best?by=HSA']) {
    const res = await post(`${server.url}${target}`, JSON.stringify(many));
    assert.equal(res.status, 400, target);
    assert.match(res.text,
      /^Bad request: unknown criterion .* \(known: preparations, partages, profs_hsa, hsa_max, ecart_hsa\)\n$/);
  }
  await assertOnlyPostServed(server.url, '/api/best?by=partages');
  assert.equal(readFileSync(server.configPath, 'utf8'), 'previous');
});

test('another site may not ask: 403 as on every /api/ path', async () => {
  await assertForeignSitesRefused(server.url, '/api/best?by=partages');
});
