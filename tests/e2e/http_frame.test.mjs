// No page of another site may show Velmora in a frame, where it could lead
// the user's clicks onto a nearly transparent copy of the page: every answer,
// whatever its status, forbids framing and loading from elsewhere. An
// attacker page on another local origin frames the page, and the user's
// clicks there reach nothing; the server's own page and guide still work
// under the policy, with nothing refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startServer } from './harness.mjs';
import { launchBrowser, openPage, request, level, teacher, setForm, solve } from './browser-kit.mjs';
import { rawExchange, parseResponse, post, serveForeignPage } from './http_helpers.mjs';

let server;
let browser;
let attacker;
let attackerUrl;
let saved;

// The attack as it was met: the page at 1 % opacity over bait buttons.
const framingPage = (target) => `<!doctype html><title>jeu</title>
<style>iframe { position: absolute; top: 0; left: 0; width: 1280px; height: 800px; border: 0; opacity: 0.01; }</style>
<button style="position:absolute;top:20px;left:20px">Gagner</button>
<iframe src="${target}/"></iframe>`;

before(async () => {
  server = await startServer();
  await post(`${server.url}/api/config`, JSON.stringify(request({ '6e': level(4.5, 1, true) },
    [teacher('ALICE', 4, 1), teacher('BRUNO', 4, 1)])));
  saved = readFileSync(server.configPath, 'utf8');
  attacker = await serveForeignPage(framingPage(server.url));
  attackerUrl = attacker.url;
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await attacker?.close();
  await server?.stop();
});

test('every answer forbids framing and outside sources, whatever its status', async () => {
  const host = new URL(server.url).host;
  const cases = [
    ['the page', `GET / HTTP/1.1\r\nHost: ${host}\r\n`, 200],
    ['the page, HEAD', `HEAD / HTTP/1.1\r\nHost: ${host}\r\n`, 200],
    ['the library', `GET /xlsx.full.min.js HTTP/1.1\r\nHost: ${host}\r\n`, 200],
    ['the guide', `GET /guide HTTP/1.1\r\nHost: ${host}\r\n`, 200],
    ['a redirect', `GET /index.html HTTP/1.1\r\nHost: ${host}\r\n`, 301],
    ['a missing file', `GET /missing.css HTTP/1.1\r\nHost: ${host}\r\n`, 404],
    ['the configuration', `GET /api/config HTTP/1.1\r\nHost: ${host}\r\n`, 200],
    ['a wrong method', `GET /api/solve HTTP/1.1\r\nHost: ${host}\r\n`, 405],
    ['a bad request form', `POST /api/solve HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 1\r\n\r\n{`, 400],
    ['a foreign host', 'GET / HTTP/1.1\r\nHost: evil.example\r\n', 403],
    ['a malformed request', 'GET / HTTP/1.1\r\nHost: x\r\nBad Header\r\n', 400],
  ];
  for (const [what, head, status] of cases) {
    const text = head.includes('\r\n\r\n') ? head.replace('\r\n\r\n', '\r\nConnection: close\r\n\r\n')
      : `${head}Connection: close\r\n\r\n`;
    const res = parseResponse(await rawExchange(server.url, text));
    assert.equal(res.status, status, what);
    assert.equal(res.headers['x-frame-options'], 'DENY', what);
    const policy = res.headers['content-security-policy'] ?? '';
    assert.match(policy, /(^|; )frame-ancestors 'none'(;|$)/, what);
    assert.match(policy, /(^|; )default-src 'none'(;|$)/, what);
    assert.doesNotMatch(policy, /https?:|\*/, `${what}: an outside origin is allowed`);
  }
});

test('a page of another origin that frames Velmora shows nothing and its clicks reach nothing', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const reached = [];
  page.on('request', (req) => {
    if (req.url().startsWith(server.url)) reached.push(`${req.method()} ${new URL(req.url()).pathname}`);
  });
  await page.goto(attackerUrl);
  await page.waitForLoadState('load');
  const frame = page.frames().find((f) => f !== page.mainFrame());
  // The user clicks where the page's ✕ and « Calculer » buttons would be.
  for (const [x, y] of [[640, 400], [1180, 300], [300, 200], [640, 120]]) {
    await page.mouse.click(x, y);
  }
  await new Promise((r) => setTimeout(r, 300));
  const frameText = await frame.evaluate(() => document.body?.innerText ?? '').catch(() => '');
  await context.close();
  // Only the framed document was asked for: it was never shown, so neither
  // its script, its library nor its saved configuration was loaded.
  assert.deepEqual(reached, ['GET /']);
  assert.doesNotMatch(frameText, /Calculer|Enseignant/);
  assert.equal(readFileSync(server.configPath, 'utf8'), saved);
});

test('the page and the guide load, save, solve and export with nothing refused', async () => {
  const recordRefusals = () => {
    window.showSaveFilePicker = undefined;  // the export downloads a blob: URL
    window.refused = [];
    document.addEventListener('securitypolicyviolation',
      (e) => window.refused.push(`${e.violatedDirective} ${e.blockedURI}`));
  };
  const session = await openPage(browser, server, { initScript: recordRefusals, acceptDownloads: true });
  const { page } = session;
  await setForm(page, request({ '3e': level(3.5, 2) }, [teacher('DURAND', 0, 4), teacher('MARTIN', 0, 4)]));
  await solve(page);
  await page.waitForSelector('.export-btn', { state: 'visible' });
  const download = page.waitForEvent('download');
  await page.click('.export-btn');
  assert.match((await download).suggestedFilename(), /\.xlsx$/);
  await page.evaluate(() => document.fonts.ready);
  assert.deepEqual(await page.evaluate(() => window.refused), []);
  await page.goto(`${server.url}/guide`);
  await page.waitForLoadState('load');
  assert.ok((await page.evaluate(() => document.body.innerText)).length > 500);
  assert.deepEqual(await page.evaluate(() => window.refused), []);
  await session.close();
});
