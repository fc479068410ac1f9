// The server under the attacks of hostile local clients, in figures: run it
// against two builds to compare them. Linux only (reads /proc).
//   VELMORA_BIN=build/release/velmora node bench/attacks.mjs
// - flood: 50 clients each post a solve 10 times and close 150 ms after
//   sending; the server's CPU time after the last close, when it became idle,
//   and a real solve sent then against the same solve on the idle server;
// - a byte after the body: a solve of minutes whose client sends one more
//   byte and closes; the CPU time the server spends in the 3 s after;
// - half-close: a solve of about a second whose client shuts down its sending
//   side and waits; the bytes it gets;
// - idle connections: started with 1,024 open files at most, 1,100 idle
//   connections, then the page: whether and when it is answered;
// - stalled uploads: 20 bodies stalled one byte short of 16 MiB, closed; the
//   server's memory before, while they stall and after;
// - long names: a 2 MB request of long names; the answer's size and the
//   server's peak memory.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer } from '../tests/e2e/harness.mjs';
import { hostPort, post } from '../tests/e2e/http_helpers.mjs';

const level = (heures_ce, classes, quinzaine = false) => ({ heures_ce, classes, quinzaine });
const form = (teachers, classes, maxShared, extra = {}) => JSON.stringify({
  structure: { '6e': level(4.5, classes, true), '5e': level(3.5, classes), '4e': level(3.5, classes), '3e': level(3.5, classes) },
  teachers: Array.from({ length: teachers }, (_, i) => ({
    name: `PROF ${i + 1}`, base: 17, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [], ...extra,
  })),
  max_niv: 3,
  max_shared: maxShared,
});
const pageSized = form(6, 7, 3);  // tens of milliseconds of search
const aSecond = form(8, 9, 5, { hsa_max: 3, max_classes_per_lvl: 3 });
const minutes = form(8, 9, 5);
const head = (body) => `POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const connect = async (server) => {
  const socket = net.connect(hostPort(server.url));
  socket.on('error', () => {});
  await new Promise((r) => socket.once('connect', r));
  return socket;
};
function cpuSeconds(server) {
  const stat = readFileSync(`/proc/${server.proc.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}
function memoryMiB(server, field) {
  const line = readFileSync(`/proc/${server.proc.pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field));
  return Math.round(Number(line.split(/\s+/)[1]) / 1024);
}
async function timedSolve(server, body) {
  const start = process.hrtime.bigint();
  const res = await post(`${server.url}/api/solve`, body);
  if (res.status !== 200) throw new Error(`solve answered ${res.status}`);
  return Number(process.hrtime.bigint() - start) / 1e6;
}
// Idle: CPU time grew by at most one tick over 300 ms.
async function waitIdle(server, since) {
  let last = cpuSeconds(server);
  for (;;) {
    await sleep(300);
    const now = cpuSeconds(server);
    if (now - last <= 0.01) return { at: Date.now() - since, cpu: now };
    last = now;
    if (Date.now() - since > 120000) return { at: Infinity, cpu: now };
  }
}
async function withServer(run) {
  const server = await startServer();
  try { await run(server); } finally { await server.stop(); }
}

await withServer(async (server) => {
  const idleSolves = [];
  for (let i = 0; i < 5; ++i) idleSolves.push(await timedSolve(server, pageSized));
  const idleSolve = idleSolves.sort((a, b) => a - b)[2];
  const cpu0 = cpuSeconds(server);
  const client = async () => {
    for (let i = 0; i < 10; ++i) {
      const socket = await connect(server);
      socket.write(head(pageSized) + pageSized);
      await sleep(150);
      socket.destroy();
    }
  };
  await Promise.all(Array.from({ length: 50 }, client));
  const lastClose = Date.now();
  const cpuAtClose = cpuSeconds(server);
  const solveAfter = await timedSolve(server, pageSized);
  const idle = await waitIdle(server, lastClose);
  console.log(`flood: 500 abandoned solves, CPU ${(cpuAtClose - cpu0).toFixed(2)} s during it; after the last close ` +
    `CPU ${(idle.cpu - cpuAtClose).toFixed(2)} s, idle after ${idle.at} ms; a real solve ${solveAfter.toFixed(0)} ms ` +
    `right after (median on the idle server ${idleSolve.toFixed(0)} ms)`);
});

await withServer(async (server) => {
  const socket = await connect(server);
  socket.write(head(minutes) + minutes);
  await sleep(100);
  socket.write('x');
  await sleep(100);
  socket.destroy();
  const cpu = cpuSeconds(server);
  await sleep(3000);
  console.log(`a byte after the body, then close: CPU ${(cpuSeconds(server) - cpu).toFixed(2)} s in the 3 s after`);
});

await withServer(async (server) => {
  const socket = await connect(server);
  let bytes = 0;
  socket.on('data', (chunk) => { bytes += chunk.length; });
  socket.end(head(aSecond) + aSecond);
  await Promise.race([new Promise((r) => socket.on('close', r)), sleep(30000)]);
  socket.destroy();
  console.log(`half-closed client that waits: ${bytes} bytes received`);
});

{
  const ours = readFileSync(`/proc/${process.pid}/limits`, 'utf8').split('\n')
    .find((l) => l.startsWith('Max open files')).split(/\s+/).slice(3, 5);
  execFileSync('prlimit', [`--pid=${process.pid}`, `--nofile=1024:${ours[1]}`]);
  let server;
  try { server = await startServer(); } finally {
    execFileSync('prlimit', [`--pid=${process.pid}`, `--nofile=${ours[0]}:${ours[1]}`]);
  }
  try {
    const sockets = [];
    let closed = 0;
    for (let i = 0; i < 1100; ++i) {
      const socket = await connect(server);
      socket.on('close', () => { closed += 1; });
      sockets.push(socket);
    }
    const start = Date.now();
    let outcome;
    try {
      const res = await fetch(`${server.url}/`, { signal: AbortSignal.timeout(10000) });
      outcome = `page answered ${res.status} in ${Date.now() - start} ms`;
    } catch {
      outcome = 'page not answered in 10 s';
    }
    await sleep(300);
    console.log(`1,100 idle connections (1,024 open files at start): ${outcome}; ` +
      `${sockets.length - closed} still open, ${readFileSync(`/proc/${server.proc.pid}/limits`, 'utf8')
        .split('\n').find((l) => l.startsWith('Max open files')).split(/\s+/)[3]} open files allowed`);
    for (const socket of sockets) socket.destroy();
  } finally {
    await server.stop();
  }
}

await withServer(async (server) => {
  await timedSolve(server, pageSized);
  const start = memoryMiB(server, 'VmRSS');
  const sockets = [];
  const part = Buffer.alloc(1024 * 1024, 'x');
  for (let i = 0; i < 20; ++i) {
    const socket = await connect(server);
    socket.write(`POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${16 * 1024 * 1024}\r\n\r\n`);
    for (let m = 0; m < 16; ++m) {
      const chunk = m === 15 ? part.subarray(1) : part;
      if (!socket.write(chunk)) await new Promise((r) => socket.once('drain', r));
    }
    sockets.push(socket);
  }
  await sleep(1000);
  const stalled = memoryMiB(server, 'VmRSS');
  for (const socket of sockets) socket.destroy();
  await sleep(1000);
  console.log(`20 uploads stalled one byte short of 16 MiB: RSS ${start} MiB at start, ${stalled} MiB while ` +
    `they stall, ${memoryMiB(server, 'VmRSS')} MiB after they close`);
});

await withServer(async (server) => {
  const names = JSON.stringify({
    structure: { '3e': level(1, 1) },
    teachers: Array.from({ length: 500 }, (_, i) => ({ name: `${i}`.padEnd(4000, 'x'), base: 0, hsa_max: 1 })),
    max_niv: 3,
    max_shared: 0,
  });
  const res = await post(`${server.url}/api/solve`, names);
  console.log(`a ${(names.length / 1e6).toFixed(1)} MB request of long names: ${res.status}, ` +
    `${Buffer.byteLength(res.text)} bytes answered, peak RSS ${memoryMiB(server, 'VmHWM')} MiB`);
});
