// A solve stops when its client leaves: a client sends a request the search
// takes seconds over and closes the connection after 200 ms, having sent
// nothing more, a stray byte, or a second request; the server's CPU time then
// stops growing, config.json keeps the request, and the server goes on
// serving. A client that only shuts down its sending side and waits gets its
// whole answer. CPU time is read from /proc (under Wine too: the loader
// process runs velmora.exe).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer } from './harness.mjs';
import { post, hostPort, parseResponse } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const level = (heures_ce, classes, quinzaine = false) => ({ heures_ce, classes, quinzaine });
// 36 classes of the page's kind among eight teachers of 17 h base, five
// shared classes allowed.
const eightTeachers = (hsa_max, max_classes_per_lvl) => JSON.stringify({
  structure: { '6e': level(4.5, 9, true), '5e': level(3.5, 9), '4e': level(3.5, 9), '3e': level(3.5, 9) },
  teachers: Array.from({ length: 8 }, (_, i) => ({
    name: `PROF ${i + 1}`, base: 17, hsa_max, max_niv: 3, max_classes_per_lvl, requis: [], evite: [],
  })),
  max_niv: 3,
  max_shared: 5,
});
// Seconds of search (about 7 s of CPU here): a school with fifty
// allocations among rare ones, found by a hill-climb.
// Seven teachers, 32 classes all of 3.5 h, five shared classes allowed.
const slow = JSON.stringify({"structure": {"3e": {"heures_ce": 3.5, "classes": 10, "quinzaine": false}, "4e": {"heures_ce": 3.5, "classes": 7, "quinzaine": false}, "5e": {"heures_ce": 3.5, "classes": 7, "quinzaine": false}, "6e": {"heures_ce": 3.5, "classes": 8, "quinzaine": false}}, "teachers": [{"name": "PROF 1", "base": 18, "hsa_max": 9, "max_niv": 2, "max_classes_per_lvl": 5, "requis": ["4e"], "evite": []}, {"name": "PROF 2", "base": 18, "hsa_max": 2, "max_niv": 3, "max_classes_per_lvl": 3, "requis": [], "evite": []}, {"name": "PROF 3", "base": 1, "hsa_max": 3, "max_niv": 3, "max_classes_per_lvl": 8, "requis": [], "evite": ["6e"]}, {"name": "PROF 4", "base": 16, "hsa_max": 6, "max_niv": 3, "max_classes_per_lvl": 6, "requis": [], "evite": ["5e", "3e"]}, {"name": "PROF 5", "base": 21, "hsa_max": 5, "max_niv": 3, "max_classes_per_lvl": 5, "requis": [], "evite": ["5e"]}, {"name": "PROF 6", "base": 19, "hsa_max": 2, "max_niv": 2, "max_classes_per_lvl": 4, "requis": ["4e"], "evite": []}, {"name": "PROF 7", "base": 2, "hsa_max": 2, "max_niv": 3, "max_classes_per_lvl": 3, "requis": [], "evite": ["4e"]}], "max_niv": 3, "max_shared": 5});

// The server's CPU time (user and system), in clock ticks of 10 ms.
function cpuTicks() {
  const stat = readFileSync(`/proc/${server.proc.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const solveHead = (body) => `POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${body.length}\r\n\r\n`;

const leavings = [
  ['closes', ''],
  ['sends one byte after the body, then closes', 'x'],
  ['sends a second request, then closes', 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'],
];

for (const [how, after] of leavings) {
  test(`a client that ${how} stops its solve; the server stays idle and serves`, async (t) => {
    const socket = net.connect(hostPort(server.url));
    let answered = false;
    socket.on('data', () => { answered = true; });
    socket.on('error', () => {});
    await new Promise((r) => socket.on('connect', r));
    const startTicks = cpuTicks();
    socket.write(solveHead(slow) + slow);
    await sleep(100);
    if (after) socket.write(after);
    await sleep(100);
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

    assert.match(readFileSync(server.configPath, 'utf8'), /"name": "PROF 6"/);
    const res = await post(`${server.url}/api/solve`, JSON.stringify({
      structure: { '3e': level(1, 1) }, teachers: [{ name: 'A', base: 0, hsa_max: 1 }], max_niv: 3, max_shared: 0,
    }));
    assert.equal(res.status, 200);
    assert.match(res.text, /^\{"solutions":\[/);
  });
}

// About a second of search, answered with 50 allocations.
const second = eightTeachers(3, 3);

test('a client that shuts down its sending side and waits gets its whole answer', async () => {
  const socket = net.connect(hostPort(server.url));
  const chunks = [];
  socket.on('data', (chunk) => chunks.push(chunk));
  const ended = new Promise((resolve, reject) => { socket.on('end', resolve); socket.on('error', reject); });
  await new Promise((r) => socket.on('connect', r));
  socket.end(solveHead(second) + second);  // as nc -N does
  await ended;
  let raw = Buffer.concat(chunks).toString('latin1');
  // Interim answers may come first; HTTP/1.1 clients read past them.
  while (raw.startsWith('HTTP/1.1 100 Continue\r\n\r\n')) raw = raw.slice(25);
  const res = parseResponse(raw);
  assert.equal(res.status, 200);
  assert.equal(Buffer.byteLength(res.body, 'latin1'), Number(res.headers['content-length']));
  const answer = JSON.parse(Buffer.from(res.body, 'latin1').toString('utf8'));
  assert.equal(answer.solutions.length, 50);
});
