// The real binary over HTTP: start-up lines, the route table, the
// configuration endpoint and config.json on disk, and bad input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync, existsSync, statSync, chmodSync, rmSync, symlinkSync, lstatSync } from 'node:fs';
import path from 'node:path';
import net from 'node:net';
import { startServer, WINE } from './harness.mjs';
import { rawExchange, parseResponse, post, hostPort } from './http_helpers.mjs';

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.stop(); });

const sample = JSON.stringify({
  structure: {
    '6e': { heures_ce: 4.5, classes: 2, quinzaine: true },
    '3e': { heures_ce: 4, classes: 1, quinzaine: false },
  },
  teachers: [{ name: 'A <&>', base: 18, hsa_max: 2, max_niv: 0, max_classes_per_lvl: 0, requis: ['6e'] }],
  max_niv: 3,
  MAX_SHARED: 1,
  foo: { ignored: [1, 2] },
});

const sampleSaved = `{
  "structure": {
    "3e": {
      "heures_ce": 4,
      "classes": 1,
      "quinzaine": false
    },
    "6e": {
      "heures_ce": 4.5,
      "classes": 2,
      "quinzaine": true
    }
  },
  "teachers": [
    {
      "name": "A \\u003c\\u0026\\u003e",
      "base": 18,
      "hsa_max": 2,
      "max_niv": 0,
      "max_classes_per_lvl": 0,
      "requis": [
        "6e"
      ],
      "evite": null
    }
  ],
  "max_niv": 3,
  "max_shared": 1
}`;

function assertPlainError(res, status, message) {
  assert.equal(res.status, status);
  assert.equal(res.headers.get('content-type'), 'text/plain; charset=utf-8');
  assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
  if (message instanceof RegExp) assert.match(res.text, message);
  else assert.equal(res.text, `${message}\n`);
}

test('console announces the loopback URL, then opens the browser', async () => {
  assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  const deadline = Date.now() + 10000;
  while (!server.output().includes('Opening browser...\n') && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  const lines = server.output().split('\n');
  assert.equal(lines[0], `Server starting at ${server.url}`);
  assert.equal(lines[1], 'Opening browser...');
});

test('route table: page, library, fonts, redirect, not found', async () => {
  const page = await fetch(`${server.url}/`);
  assert.equal(page.status, 200);
  assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
  const html = await page.text();
  assert.match(html, /<title>Velmora<\/title>/);
  assert.equal(html, readFileSync(new URL('../../frontend/index.html', import.meta.url), 'utf8'));

  const lib = await fetch(`${server.url}/xlsx.full.min.js`);
  assert.equal(lib.status, 200);
  assert.match(lib.headers.get('content-type'), /^text\/javascript/);
  assert.equal((await lib.arrayBuffer()).byteLength, 881727);

  const font = await fetch(`${server.url}/fonts/inter-latin-400-normal.woff2`);
  assert.equal(font.status, 200);
  assert.equal(font.headers.get('content-type'), 'font/woff2');
  assert.equal(Buffer.from(await font.arrayBuffer()).subarray(0, 4).toString('latin1'), 'wOF2');

  const redirect = await fetch(`${server.url}/index.html`, { redirect: 'manual' });
  assert.equal(redirect.status, 301);
  assert.equal(redirect.headers.get('location'), './');

  for (const path of ['/api/other', '/missing.css', '/fonts/', '/api/solve/x', '/api']) {
    const res = await fetch(`${server.url}${path}`);
    assertPlainError({ status: res.status, headers: res.headers, text: await res.text() }, 404,
      '404 page not found');
  }

  // Static files answer any method as GET; HEAD gets the headers alone.
  const posted = await fetch(`${server.url}/`, { method: 'POST', body: 'x' });
  assert.equal(posted.status, 200);
  assert.equal(await posted.text(), html);
  const head = parseResponse(await rawExchange(server.url,
    'HEAD /xlsx.full.min.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'));
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], '881727');
  assert.equal(head.body, '');
});

test('keep-alive: several requests on one connection', async () => {
  const raw = await rawExchange(server.url,
    'GET /api/config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' +
    'GET /missing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' +
    'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n');
  const statuses = [...raw.matchAll(/HTTP\/1\.1 (\d{3}) /g)].map((m) => m[1]);
  assert.deepEqual(statuses, ['200', '404', '301']);
});

test('config: "{}" before a save, the saved bytes after, hand edits served as is', async () => {
  const empty = await fetch(`${server.url}/api/config`);
  assert.equal(empty.status, 200);
  assert.equal(empty.headers.get('content-type'), 'application/json');
  assert.equal(await empty.text(), '{}');

  const saved = await post(`${server.url}/api/config`, sample);
  assert.equal(saved.status, 200);
  assert.equal(saved.text, '');
  assert.equal(readFileSync(server.configPath, 'utf8'), sampleSaved);
  assert.equal((statSync(server.configPath).mode & 0o777).toString(8), '644');

  const back = await fetch(`${server.url}/api/config`);
  assert.equal(back.headers.get('content-type'), 'application/json');
  assert.equal(await back.text(), sampleSaved);

  writeFileSync(server.configPath, 'not json at all \u00e9\n');
  assert.equal(await (await fetch(`${server.url}/api/config`)).text(), 'not json at all \u00e9\n');

  // A save keeps the permissions the user gave the file (POSIX mode bits;
  // Windows has none to keep).
  if (!WINE) chmodSync(server.configPath, 0o600);
  await post(`${server.url}/api/config`, 'null');
  if (!WINE) assert.equal((statSync(server.configPath).mode & 0o777).toString(8), '600');
  assert.equal(readFileSync(server.configPath, 'utf8'),
    '{\n  "structure": null,\n  "teachers": null,\n  "max_niv": 0,\n  "max_shared": 0\n}');
});

test('config: a symbolic link is never followed: read as missing, replaced on save', { skip: WINE && 'Wine shows Unix links as plain files' }, async () => {
  const secret = path.join(server.dir, 'secret.txt');
  writeFileSync(secret, 'the user\'s private notes');
  rmSync(server.configPath, { force: true });
  symlinkSync(secret, server.configPath);
  assert.equal(await (await fetch(`${server.url}/api/config`)).text(), '{}');
  assert.equal((await post(`${server.url}/api/config`, sample)).status, 200);
  assert.ok(!lstatSync(server.configPath).isSymbolicLink());
  assert.equal(readFileSync(server.configPath, 'utf8'), sampleSaved);
  assert.equal(readFileSync(secret, 'utf8'), 'the user\'s private notes');
});

test('config: unreadable bodies are 400 and leave the file untouched', async () => {
  await post(`${server.url}/api/config`, sample);
  const cases = [
    ['', /^Bad request: .+\n$/],
    ['   \n', /^Bad request: .+\n$/],
    ['[1,2]', /^Bad request: .+\n$/],
    ['{"teachers":[{"base":18.5}]}', /^Bad request: .+\n$/],
    ['{"teachers":[{"base":"18"}]}', /^Bad request: .+\n$/],
    ['{"max_shared": 1,', /^Bad request: .+\n$/],
    ['['.repeat(100) + ']'.repeat(100), /^Bad request: .+\n$/],
  ];
  for (const [body, expected] of cases) {
    const res = await post(`${server.url}/api/config`, body);
    assertPlainError(res, 400, expected);
    assert.equal(res.text.split('\n').length, 2, `one line for ${JSON.stringify(body)}`);
    assert.equal(readFileSync(server.configPath, 'utf8'), sampleSaved, `file kept for ${body}`);
  }
});

test('config and solve: any other method is 405, compared exactly', async () => {
  for (const [method, path] of [['PUT', '/api/config'], ['DELETE', '/api/config'],
    ['PATCH', '/api/config'], ['GET', '/api/solve'], ['PUT', '/api/solve']]) {
    const res = await fetch(`${server.url}${path}`, { method });
    assertPlainError({ status: res.status, headers: res.headers, text: await res.text() }, 405,
      'Method not allowed');
  }
  for (const [method, path] of [['get', '/api/config'], ['post', '/api/config'],
    ['HEAD', '/api/config'], ['post', '/api/solve'], ['HEAD', '/api/solve']]) {
    const raw = await rawExchange(server.url,
      `${method} ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull`);
    const res = parseResponse(raw);
    assert.equal(res.status, 405, `${method} ${path}`);
    assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8');
    assert.equal(res.headers['x-content-type-options'], 'nosniff');
    if (method !== 'HEAD') assert.equal(res.body, 'Method not allowed\n');
  }
  assert.equal(readFileSync(server.configPath, 'utf8'), sampleSaved);
});

test('a failed save is printed and the request still succeeds', async () => {
  const other = await startServer();
  try {
    mkdirSync(other.configPath); // a folder where the file should be
    const res = await post(`${other.url}/api/config`, sample);
    assert.equal(res.status, 200);
    assert.match(other.output(), /Error writing config file: .+\n/);
    assert.equal(await (await fetch(`${other.url}/api/config`)).text(), '{}');
    assert.ok(statSync(other.configPath).isDirectory());
  } finally {
    await other.stop();
  }
});

test('oversized body and abandoned connections do not hurt the server', async () => {
  const big = `{"teachers":[{"name":"${'x'.repeat(16 * 1024 * 1024)}"}]}`;
  const res = await post(`${server.url}/api/config`, big);
  assertPlainError(res, 400, /^Bad request: .*16 MiB.*\n$/);

  // A client that sends half a body and leaves.
  await new Promise((resolve) => {
    const socket = net.connect(hostPort(server.url), () => {
      socket.write('POST /api/config HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{"max_');
      setTimeout(() => { socket.destroy(); resolve(); }, 100);
    });
  });
  // A client that asks for the library and leaves before reading it.
  await new Promise((resolve) => {
    const socket = net.connect(hostPort(server.url), () => {
      socket.write('GET /xlsx.full.min.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
      setTimeout(() => { socket.destroy(); resolve(); }, 20);
    });
  });
  assert.equal(readFileSync(server.configPath, 'utf8'), sampleSaved);
  assert.equal((await fetch(`${server.url}/api/config`)).status, 200);
  assert.equal(server.proc.exitCode, null);
});

test('two instances side by side get their own ports and folders', async () => {
  const other = await startServer();
  try {
    assert.notEqual(other.url, server.url);
    await post(`${other.url}/api/config`, '{"max_shared":2}');
    assert.match(readFileSync(other.configPath, 'utf8'), /"max_shared": 2/);
    assert.equal(readFileSync(server.configPath, 'utf8'), sampleSaved);
    assert.ok(existsSync(server.configPath));
  } finally {
    await other.stop();
  }
});
