// A flood of abandoned solves against the real server: 50 clients each post a
// solve 10 times and close 150 ms after sending, without reading. Prints the
// server's CPU time during and after the flood, how long after the last close
// it became idle, and how long a real solve sent then takes against the same
// solve on the idle server. Linux only (reads /proc).
//   VELMORA_BIN=build/release/velmora node bench/flood.mjs
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer } from '../tests/e2e/harness.mjs';
import { hostPort, post } from '../tests/e2e/http_helpers.mjs';

const CLIENTS = 50;
const ROUNDS = 10;
const CLOSE_AFTER_MS = 150;

const level = (heures_ce, classes, quinzaine = false) => ({ heures_ce, classes, quinzaine });
// A page-sized request of a few tens of milliseconds of search.
const flooded = JSON.stringify({
  structure: { '6e': level(4.5, 7, true), '5e': level(3.5, 7), '4e': level(3.5, 7), '3e': level(3.5, 7) },
  teachers: Array.from({ length: 6 }, (_, i) => ({
    name: `PROF ${i + 1}`, base: 17, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [],
  })),
  max_niv: 3,
  max_shared: 3,
});
const real = flooded;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await startServer();
const ticksPerSecond = 100;
function cpuSeconds() {
  const stat = readFileSync(`/proc/${server.proc.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

async function timedSolve() {
  const start = process.hrtime.bigint();
  const res = await post(`${server.url}/api/solve`, real);
  if (res.status !== 200) throw new Error(`solve answered ${res.status}`);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function waitIdle(since) {
  // Idle: CPU time grew by at most one tick over 300 ms.
  let last = cpuSeconds();
  for (;;) {
    await sleep(300);
    const now = cpuSeconds();
    if (now - last <= 0.01) return { at: Date.now() - since, cpu: now };
    last = now;
    if (Date.now() - since > 120000) return { at: Infinity, cpu: now };
  }
}

try {
  const idleSolve = await timedSolve();
  const cpu0 = cpuSeconds();
  const request = `POST /api/solve HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${Buffer.byteLength(flooded)}\r\n\r\n${flooded}`;
  const client = async () => {
    for (let i = 0; i < ROUNDS; ++i) {
      const socket = net.connect(hostPort(server.url));
      socket.on('error', () => {});
      await new Promise((r) => socket.on('connect', r));
      socket.write(request);
      await sleep(CLOSE_AFTER_MS);
      socket.destroy();
    }
  };
  await Promise.all(Array.from({ length: CLIENTS }, client));
  const lastClose = Date.now();
  const cpuAtClose = cpuSeconds();
  const solveAfter = await timedSolve();
  const idle = await waitIdle(lastClose);
  console.log(`flood: ${CLIENTS * ROUNDS} abandoned solves, CPU ${(cpuAtClose - cpu0).toFixed(2)} s during it`);
  console.log(`after the last close: CPU ${(idle.cpu - cpuAtClose).toFixed(2)} s, idle after ${idle.at} ms`);
  console.log(`a real solve: ${idleSolve.toFixed(0)} ms on the idle server, ${solveAfter.toFixed(0)} ms right after the flood`);
} finally {
  await server.stop();
}
