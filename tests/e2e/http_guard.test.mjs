// Who may talk to the server, over raw sockets: the Host must name this
// server on every route, and a browser's request for another origin must not
// reach /api/. Every refusal is a 403 in the error form and leaves config.json
// as it was; the console reports refusals at most once a minute.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { startServer, WINE } from './harness.mjs';
import { rawExchange, parseResponse, post, hostPort } from './http_helpers.mjs';

let server;
let port;
let saved;
before(async () => {
  server = await startServer();
  port = hostPort(server.url).port;
  // What the allowed solves below save too, so config.json stays the same.
  await post(`${server.url}/api/config`, solveBody);
  saved = readFileSync(server.configPath, 'utf8');
});
after(async () => { await server.stop(); });

// A body that differs from the saved one: any refused request that got
// through would change config.json.
const other = JSON.stringify({ teachers: [{ name: 'PIRATE', base: 1 }], max_shared: 9 });
const solveBody = JSON.stringify({
  structure: { '3e': { heures_ce: 1, classes: 1, quinzaine: false } },
  teachers: [{ name: 'A', base: 0, hsa_max: 1 }], max_niv: 3, max_shared: 0,
});

// One request per route and method, with `head` as its extra header lines
// (each ending in \r\n). The solve and config bodies would change config.json.
const routes = [
  ['GET', '/api/config', ''],
  ['POST', '/api/config', other],
  ['POST', '/api/solve', solveBody],
  ['PUT', '/api/config', other],
  ['OPTIONS', '/api/solve', ''],
  ['POST', '/api/diagnose', solveBody],
  ['GET', '/', ''],
];

async function send(method, target, head, body = '', version = '1.1') {
  const raw = await rawExchange(server.url,
    `${method} ${target} HTTP/${version}\r\n${head}Content-Length: ${Buffer.byteLength(body)}\r\n` +
    `Connection: close\r\n\r\n${body}`);
  return parseResponse(raw);
}

function assertRefused(res, status, what) {
  assert.equal(res.status, status, what);
  assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8', what);
  assert.equal(res.headers['x-content-type-options'], 'nosniff', what);
  if (res.body !== '') assert.match(res.body, /^[^\n]+\n$/, what);
  assert.equal(readFileSync(server.configPath, 'utf8'), saved, `config.json kept: ${what}`);
}

function assertNoCorsGrant(res, what) {
  for (const name of Object.keys(res.headers)) {
    assert.ok(!name.startsWith('access-control-'), `${name} in ${what}`);
  }
}

test('Host: only this server\'s names, with its port or none, in any case', async () => {
  const allowed = [`127.0.0.1:${port}`, '127.0.0.1', `localhost:${port}`, 'LocalHost',
    `LOCALHOST:${port}`, `[::1]:${port}`, '[::1]'];
  const foreign = [`evil.example:${port}`, 'evil.example', `127.0.0.1:${port + 1}`,
    `127.0.0.2:${port}`, `localhost.:${port}`, `127.0.0.1.evil.example:${port}`,
    `127.0.0.1:0${port}`, `127.0.0.1:`, `[::2]:${port}`, `user@127.0.0.1:${port}`, ''];
  for (const [method, path] of routes) {
    for (const host of foreign) {
      const what = `${method} ${path} Host: ${host}`;
      const res = await send(method, path, `Host: ${host}\r\n`, method === 'GET' ? '' : other);
      assertRefused(res, 403, what);
      assertNoCorsGrant(res, what);
    }
  }
  for (const host of allowed) {
    const config = await send('GET', '/api/config', `Host: ${host}\r\n`);
    assert.equal(config.status, 200, host);
    assert.equal(config.body, saved, host);
    const page = await send('GET', '/', `Host: ${host}\r\n`);
    assert.equal(page.status, 200, host);
    assert.match(page.body, /<title>Velmora<\/title>/, host);
  }
});

test('Host missing or doubled: 400 for HTTP/1.1; HTTP/1.0 without Host is served', async () => {
  for (const [method, path, body] of routes) {
    assertRefused(await send(method, path, '', body), 400, `${method} ${path} no Host`);
    assertRefused(await send(method, path, `Host: 127.0.0.1:${port}\r\nHost: evil.example\r\n`, body),
      400, `${method} ${path} two Hosts`);
    assertRefused(await send(method, path, 'Host: evil.example\r\n', body, '1.0'),
      403, `${method} ${path} HTTP/1.0 foreign Host`);
  }
  const old = await send('GET', '/api/config', '', '', '1.0');
  assert.equal(old.status, 200);
  assert.equal(old.body, saved);
});

test('Origin and Sec-Fetch-Site: a browser may reach /api/ from this server\'s page only', async () => {
  const host = `Host: 127.0.0.1:${port}\r\n`;
  const foreign = [
    'Origin: null', `Origin: http://127.0.0.1:${port + 1}`, 'Origin: http://evil.example',
    `Origin: https://127.0.0.1:${port}`, 'Origin: http://127.0.0.1', `Origin: http://evil.example:${port}`,
    `Origin: http://127.0.0.1:${port}\r\nOrigin: http://evil.example`,
    'Sec-Fetch-Site: cross-site', 'Sec-Fetch-Site: same-site',
    `Origin: http://127.0.0.1:${port}\r\nSec-Fetch-Site: cross-site`,
  ];
  for (const [method, path, body] of routes.filter(([, p]) => p.startsWith('/api/'))) {
    for (const line of foreign) {
      const what = `${method} ${path} ${line}`;
      const res = await send(method, path, `${host}${line}\r\n`, method === 'GET' ? '' : other || body);
      assertRefused(res, 403, what);
      assertNoCorsGrant(res, what);
    }
  }
  // The page's own requests and those of scripts go through.
  const own = ['', `Origin: http://127.0.0.1:${port}`, `Origin: http://LOCALHOST:${port}`,
    `Origin: http://[::1]:${port}`, 'Sec-Fetch-Site: same-origin', 'Sec-Fetch-Site: none',
    `Origin: http://localhost:${port}\r\nSec-Fetch-Site: same-origin`];
  for (const line of own) {
    const head = line ? `${host}${line}\r\n` : host;
    assert.equal((await send('GET', '/api/config', head)).status, 200, line);
    const solved = await send('POST', '/api/solve', head, solveBody);
    assert.equal(solved.status, 200, line);
    assert.match(solved.body, /^\{"solutions":\[/, line);
  }
  // The page and its files may be loaded from anywhere (a link, the browser
  // launch); they hold no data.
  const page = await send('GET', '/', `${host}Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\n`);
  assert.equal(page.status, 200);
  // A preflight gets no grant: 405 from the endpoint, or 403 for another site.
  for (const [line, status] of [['', 405], [`Origin: http://127.0.0.1:${port}`, 405],
    ['Origin: http://evil.example\r\nAccess-Control-Request-Method: POST', 403]]) {
    const res = await send('OPTIONS', '/api/config', line ? `${host}${line}\r\n` : host);
    assert.equal(res.status, status, line);
    assertNoCorsGrant(res, `OPTIONS ${line}`);
  }
});

test('absolute-form targets: this server\'s are served like their path, others are 403', async () => {
  const host = `Host: 127.0.0.1:${port}\r\n`;
  const page = await send('GET', `HTTP://LOCALHOST:${port}`, host);
  assert.equal(page.status, 200);
  assert.match(page.body, /<title>Velmora<\/title>/);
  assert.equal((await send('GET', `http://127.0.0.1:${port}/api/config?x=1`, host)).body, saved);
  for (const target of [`http://evil.example:${port}/api/config`, `https://127.0.0.1:${port}/api/config`,
    `http://user@127.0.0.1:${port}/api/config`, `http://127.0.0.1:${port + 1}/api/config`]) {
    assertRefused(await send('POST', target, host, other), 403, target);
  }
  const stored = await send('POST', `http://127.0.0.1:${port}/api/config`, host, other);
  assert.equal(stored.status, 200);
  assert.match(readFileSync(server.configPath, 'utf8'), /PIRATE/);
  await send('POST', '/api/config', host, saved);
  assert.equal(readFileSync(server.configPath, 'utf8'), saved);
});

test('refusals print one console line, not one per request', () => {
  const lines = server.output().split('\n').filter((line) => /^Refused /.test(line));
  assert.equal(lines.length, 1, server.output());
});

// Sends a chunked body whose first chunk-size line carries `extension`
// bytes, and resolves with the answer and whether the server closed.
function chunkedWithExtension(extensionBytes) {
  return new Promise((resolve) => {
    const socket = net.connect(hostPort(server.url));
    let data = '';
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => { data += chunk; });
    socket.on('error', () => {});
    const closed = new Promise((r) => socket.on('close', r));
    closed.then(() => resolve(data));
    socket.on('connect', async () => {
      socket.write(`POST /api/config HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
        'Transfer-Encoding: chunked\r\n\r\n4;ext=');
      const piece = 'x'.repeat(64 * 1024);
      for (let sent = 0; sent < extensionBytes && !socket.destroyed; sent += piece.length) {
        if (!socket.write(piece)) await Promise.race([new Promise((r) => socket.once('drain', r)), closed]);
      }
      if (!socket.destroyed) socket.end('\r\nnull\r\n0\r\n\r\n');
    });
  });
}

function peakMemoryKiB() {
  const status = readFileSync(`/proc/${server.proc.pid}/status`, 'utf8');
  return Number(status.match(/VmHWM:\s+(\d+) kB/)[1]);
}

test('chunk-size lines are bounded: a long extension is 400 and closes', async () => {
  // A chunked body with a short extension is read as usual.
  const fine = parseResponse(await rawExchange(server.url,
    `POST /api/config HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nTransfer-Encoding: chunked\r\n` +
    `Connection: close\r\n\r\n${(saved.length).toString(16)};name=value\r\n${saved}\r\n0\r\n\r\n`));
  assert.equal(fine.status, 200);

  const before = WINE ? 0 : peakMemoryKiB();
  const raw = await chunkedWithExtension(32 * 1024 * 1024);
  const res = parseResponse(raw);
  assertRefused(res, 400, 'long chunk extension');
  assert.match(res.body, /chunk/);
  if (!WINE) assert.ok(peakMemoryKiB() - before < 8 * 1024, `peak grew by ${peakMemoryKiB() - before} KiB`);
  assert.equal((await fetch(`${server.url}/api/config`)).status, 200);
});
