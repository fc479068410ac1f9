// Pages from other sites in the same browser, against the real server: an
// attacker page on a second local origin sends the cross-site POSTs a page
// can send without asking (no-cors fetch, a form), and a page under a name
// that resolves to 127.0.0.1 (DNS rebinding) tries to read and rewrite the
// configuration. config.json stays as it was and the server answers 403;
// the server's own page still loads, saves and solves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { startServer } from './harness.mjs';
import { openPage, request, level, teacher, setForm, solve, statusOf } from './browser-kit.mjs';
import { post, serveForeignPage } from './http_helpers.mjs';

let server;
let browser;
let attacker;
let attackerUrl;
let saved;
let velmoraPort;

// The attacker's page: every cross-site POST shape that needs no preflight,
// against both endpoints, then a form posted into a frame.
function attackPage(target) {
  return `<!doctype html><title>news</title>
<iframe name="sink"></iframe>
<form id="f" method="post" action="${target}/api/config" enctype="text/plain" target="sink">
<input name='{"teachers":[{"name":"FORM","base":1}],"x":"' value='"}'></form>
<script>
const body = JSON.stringify({ teachers: [{ name: 'PIRATE', base: 1 }], max_shared: 9 });
const shapes = [
  ['/api/config', {}],
  ['/api/config', { headers: { 'Content-Type': 'text/plain' } }],
  ['/api/config', { headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }],
  ['/api/config', { headers: { 'Content-Type': 'multipart/form-data; boundary=x' } }],
  ['/api/solve', { headers: { 'Content-Type': 'text/plain' } }],
];
window.attackDone = Promise.all(shapes.map(([path, init]) =>
  fetch('${target}' + path, { method: 'POST', mode: 'no-cors', body, ...init })
    .then(() => 'sent', (e) => 'failed: ' + e.message)))
  .then((r) => { document.getElementById('f').submit(); return r; });
</script>`;
}

// A page served under a name the attacker made resolve to 127.0.0.1: its
// requests are same-origin for the browser and carry that name as Host.
const rebindingPage = `<!doctype html><title>rebound</title><script>
window.attackDone = (async () => {
  const read = await fetch('/api/config');
  const write = await fetch('/api/config', { method: 'POST', body: '{"teachers":[{"name":"REBOUND"}]}' });
  return { read: read.status, readBody: await read.text(), write: write.status };
})();
</script>`;

before(async () => {
  server = await startServer();
  velmoraPort = new URL(server.url).port;
  await post(`${server.url}/api/config`, JSON.stringify(request({ '6e': level(4.5, 1, true) },
    [teacher('MARTIN', 4, 1)])));
  saved = readFileSync(server.configPath, 'utf8');
  attacker = await serveForeignPage(attackPage(server.url));
  attackerUrl = attacker.url;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP evil.example 127.0.0.1',
      // Chromium's own guard against public pages reaching private addresses
      // is off: other browsers have none, and the server must not rely on it.
      '--disable-features=BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights,' +
        'PrivateNetworkAccessRespectPreflightResults,LocalNetworkAccessChecks'],
  });
});
after(async () => {
  await browser?.close();
  await attacker?.close();
  await server?.stop();
});

test('a page on another local origin cannot save or solve through no-cors POSTs', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const statuses = [];
  page.on('response', (res) => {
    if (res.url().startsWith(server.url)) statuses.push(res.status());
  });
  await page.goto(attackerUrl);
  const outcomes = await page.evaluate(() => window.attackDone);
  assert.deepEqual(outcomes, ['sent', 'sent', 'sent', 'sent', 'sent']);
  // The form's navigation in the frame.
  await page.waitForFunction(() => {
    try { return frames[0].location.href !== 'about:blank'; } catch { return true; }
  });
  await new Promise((r) => setTimeout(r, 300));
  await context.close();

  assert.equal(readFileSync(server.configPath, 'utf8'), saved);
  assert.deepEqual(statuses, [403, 403, 403, 403, 403, 403]);
  assert.equal(server.output().split('\n').filter((l) => l.startsWith('Refused ')).length, 1);
});

test('a page under a name rebound to 127.0.0.1 can neither read nor write', async () => {
  const context = await browser.newContext();
  const origin = `http://evil.example:${velmoraPort}`;
  // The attacker's own server answered the page; the name now leads to us.
  await context.route(`${origin}/`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: rebindingPage }));
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  const outcome = await page.evaluate(() => window.attackDone);
  await context.close();
  assert.equal(outcome.read, 403);
  assert.doesNotMatch(outcome.readBody, /MARTIN/);
  assert.equal(outcome.write, 403);
  assert.equal(readFileSync(server.configPath, 'utf8'), saved);
});

test('the server\'s own page still loads, saves and solves', async () => {
  const session = await openPage(browser, server);
  const { page } = session;
  assert.equal(await page.$eval('.teacher-card-form input', (el) => el.value), 'MARTIN');
  await setForm(page, request({ '3e': level(3.5, 1) }, [teacher('DURAND', 0, 4)]));
  await solve(page);
  assert.match((await statusOf(page)).className, /success/);
  assert.match(readFileSync(server.configPath, 'utf8'), /"name": "DURAND"/);
  await session.close();
});
