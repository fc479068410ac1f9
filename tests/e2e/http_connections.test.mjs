// Many idle connections cannot lock the user out: started with the usual
// desktop limit of 1,024 open files, the server raises it to the system's
// most; with 1,100 connections left idle the page is still answered at once,
// the server holds a few hundred connections at most, and those it closed
// are the ones that waited longest.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import net from 'node:net';
import { startServer, WINE } from './harness.mjs';
import { hostPort } from './http_helpers.mjs';

let server;

// The soft and hard open-file limits of process `pid`.
function openFileLimits(pid) {
  const line = readFileSync(`/proc/${pid}/limits`, 'utf8').split('\n').find((l) => l.startsWith('Max open files'));
  const [soft, hard] = line.split(/\s+/).slice(3, 5);
  return { soft, hard };
}

before(async () => {
  if (WINE) {
    server = await startServer();
    return;
  }
  // The server inherits this process's limits: 1,024 while it starts.
  const ours = openFileLimits(process.pid);
  execFileSync('prlimit', [`--pid=${process.pid}`, `--nofile=1024:${ours.hard}`]);
  try {
    server = await startServer();
  } finally {
    execFileSync('prlimit', [`--pid=${process.pid}`, `--nofile=${ours.soft}:${ours.hard}`]);
  }
});
after(async () => { await server?.stop(); });

test('the server raises its open-file limit to the hard limit', { skip: WINE && 'no such limit on Windows' }, () => {
  const { soft, hard } = openFileLimits(server.proc.pid);
  assert.equal(soft, hard);
});

test('1,100 idle connections: the page is answered, the longest idle were closed', async (t) => {
  const sockets = [];
  const closed = new Set();
  for (let i = 0; i < 1100; ++i) {
    const socket = net.connect(hostPort(server.url));
    socket.on('error', () => {});
    socket.on('close', () => closed.add(i));
    await new Promise((r) => socket.once('connect', r));
    sockets.push(socket);
  }
  const started = Date.now();
  const res = await fetch(`${server.url}/`, { signal: AbortSignal.timeout(60000) });
  assert.equal(res.status, 200);
  assert.match(await res.text(), /<html/);
  const answeredIn = Date.now() - started;
  await new Promise((r) => setTimeout(r, 300));
  const open = sockets.length - closed.size;
  t.diagnostic(`page answered in ${answeredIn} ms; ${open} of 1,100 idle connections still open`);
  assert.ok(open >= 200 && open <= 300, `${open} idle connections still open`);
  // Closed in the order they came: the last ones opened are those kept.
  for (let i = sockets.length - 150; i < sockets.length; ++i) assert.ok(!closed.has(i), `connection ${i} was closed`);
  if (!WINE) {
    const descriptors = readdirSync(`/proc/${server.proc.pid}/fd`).length;
    assert.ok(descriptors < 350, `the server holds ${descriptors} descriptors`);
  }
  for (const socket of sockets) socket.destroy();
});
