// A solve stops when its client leaves: a client sends a request the search
// takes minutes over and closes the connection after 200 ms; the server's CPU
// time then stops growing, config.json keeps the request, and the server
// goes on serving. Linux only: CPU time is read from /proc.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer, WINE } from './harness.mjs';
import { post, hostPort } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const level = (heures_ce, classes, quinzaine = false) => ({ heures_ce, classes, quinzaine });
// 36 classes of the page's kind among eight teachers of 17 h base, five
// shared classes allowed: minutes of search.
const slow = JSON.stringify({
  structure: { '6e': level(4.5, 9, true), '5e': level(3.5, 9), '4e': level(3.5, 9), '3e': level(3.5, 9) },
  teachers: Array.from({ length: 8 }, (_, i) => ({
    name: `PROF ${i + 1}`, base: 17, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [],
  })),
  max_niv: 3,
  max_shared: 5,
});

// The server's CPU time (user and system), in clock ticks of 10 ms.
function cpuTicks() {
  const stat = readFileSync(`/proc/${server.proc.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('a client that leaves stops its solve; the server stays idle and serves', { skip: WINE && 'reads /proc' }, async (t) => {
  const socket = net.connect(hostPort(server.url));
  let answered = false;
  socket.on('data', () => { answered = true; });
  socket.on('error', () => {});
  await new Promise((r) => socket.on('connect', r));
  const startTicks = cpuTicks();
  socket.write(`POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${slow.length}\r\n\r\n${slow}`);
  await sleep(200);
  if (answered) {
    t.skip('this build answered the slow request within 200 ms: nothing to stop');
    socket.destroy();
    return;
  }
  const closeTicks = cpuTicks();
  const closedAt = Date.now();
  socket.destroy();
  assert.ok(closeTicks > startTicks, 'the solve was running when the client left');

  // CPU time, sampled every 10 ms for 1.5 s after the close.
  const samples = [];
  while (Date.now() - closedAt < 1500) {
    samples.push({ at: Date.now() - closedAt, ticks: cpuTicks() });
    await sleep(10);
  }
  const last = samples.at(-1).ticks;
  const stoppedAt = samples.find((s) => s.ticks === last).at;
  const lateGrowth = last - samples.find((s) => s.at >= 500).ticks;
  t.diagnostic(`CPU time stopped growing ${stoppedAt} ms after the close ` +
    `(${closeTicks - startTicks} ticks before it, ${last - closeTicks} after)`);
  assert.ok(lateGrowth <= 2, `CPU time still grew by ${lateGrowth} ticks 0.5 to 1.5 s after the close`);

  assert.match(readFileSync(server.configPath, 'utf8'), /"name": "PROF 8"/);
  const res = await post(`${server.url}/api/solve`, JSON.stringify({
    structure: { '3e': level(1, 1) }, teachers: [{ name: 'A', base: 0, hsa_max: 1 }], max_niv: 3, max_shared: 0,
  }));
  assert.equal(res.status, 200);
  assert.match(res.text, /^\{"solutions":\[/);
});
