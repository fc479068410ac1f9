// Small HTTP helpers for the end-to-end suites: a raw socket exchange for the
// requests fetch() will not send (lower-case methods, cut-off bodies).
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';

export function hostPort(url) {
  const u = new URL(url);
  return { host: u.hostname, port: Number(u.port) };
}

// Sends `text` as is and resolves with everything the server answered before
// closing the connection (requests should say "Connection: close").
export function rawExchange(url, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(hostPort(url), () => socket.write(text));
    let data = '';
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => { data += chunk; });
    socket.on('end', () => resolve(data));
    socket.on('error', reject);
  });
}

// Parses the first HTTP response of a raw answer: status, headers, body.
export function parseResponse(raw) {
  const head = raw.indexOf('\r\n\r\n');
  const lines = raw.slice(0, head).split('\r\n');
  const status = Number(lines[0].split(' ')[1]);
  const headers = {};
  for (const line of lines.slice(1)) {
    const colon = line.indexOf(':');
    headers[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  let body = raw.slice(head + 4);
  if (headers['content-length'] !== undefined) body = body.slice(0, Number(headers['content-length']));
  return { status, headers, body };
}

export async function post(url, body, headers = {}) {
  const res = await fetch(url, { method: 'POST', body, headers });
  return { status: res.status, headers: res.headers, text: await res.text() };
}

// Serves `html` at every path of a second local origin, as a page of another
// site would be; resolves with its URL and a way to stop it.
export async function serveForeignPage(html) {
  const foreign = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(html);
  });
  await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${foreign.address().port}/`,
    close: () => new Promise((r) => foreign.close(r)),
  };
}

// Any method but POST on an endpoint that only solves gets 405.
export async function assertOnlyPostServed(url, target) {
  for (const method of ['GET', 'PUT', 'post']) {
    const res = parseResponse(await rawExchange(url,
      `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`));
    assert.equal(res.status, 405, method);
    assert.equal(res.body, 'Method not allowed\n');
  }
}

// A request another site's page makes (its Origin, or a cross-site fetch)
// gets 403 on every /api/ path.
export async function assertForeignSitesRefused(url, target) {
  const { port } = new URL(url);
  for (const head of ['Origin: http://evil.example', 'Sec-Fetch-Site: cross-site']) {
    const res = parseResponse(await rawExchange(url,
      `POST ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${head}\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull`));
    assert.equal(res.status, 403, head);
  }
}
