// The user guide: docs/guide.md put into its page at build time, served at
// /guide by the executable, rendered in the browser with nothing from outside,
// and linked from the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { useServerAndBrowser, openPage } from './browser-kit.mjs';

const live = useServerAndBrowser();
const GUIDE_MD = readFileSync(path.resolve(import.meta.dirname, '../../docs/guide.md'), 'utf8');

test('/guide serves the guide page with the Markdown of docs/guide.md inside', async () => {
  const res = await fetch(live.server.url + '/guide');
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'text/html; charset=utf-8');
  const html = await res.text();
  const m = html.match(/<pre id="guide-source" class="guide-source">([\s\S]*)<\/pre>/);
  assert.ok(m, 'the guide text sits in the page');
  const text = m[1].replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&amp;', '&');
  assert.equal(text, GUIDE_MD);
  assert.equal(await (await fetch(live.server.url + '/guide.html')).text(), html);
});

test('the page links to the guide, which renders offline as a page in the same style', async () => {
  const t = await openPage(live.browser, live.server);
  const link = t.page.locator('footer a.guide-link');
  assert.equal(await link.textContent(), "📖 Guide d'utilisation");
  const [guide] = await Promise.all([t.context.waitForEvent('page'), link.click()]);
  const errors = [];
  guide.on('pageerror', (err) => errors.push(err.message));
  await guide.waitForLoadState('load');
  assert.equal(new URL(guide.url()).pathname, '/guide');
  assert.equal(await guide.title(), "Velmora — Guide d'utilisation");

  const sections = [
    'Ce que fait Velmora',
    'Démarrer Velmora sous Windows',
    'Remplir le formulaire',
    'Lancer le calcul',
    'Lire les résultats',
    'Choisir parmi beaucoup de configurations\u00a0: «\u00a0Meilleures selon\u00a0»',
    'Exporter vers Excel',
    'Imprimer',
    'Aucune solution, ou trop de solutions',
    '«\u00a0Pourquoi\u202f?\u00a0»\u00a0: comprendre l\'absence de configuration',
    '«\u00a0Appliquer\u00a0»\u00a0: essayer un changement proposé',
    'Où est enregistrée la configuration',
    'Garder sa configuration',
  ];
  const headings = await guide.$$eval('#guide h1, #guide h2', (hs) => hs.map((h) => h.textContent));
  assert.deepEqual(headings, ["Guide d'utilisation de Velmora", 'Sommaire', ...sections]);
  // The table of contents links every section, in order, and each link leads to its section.
  const toc = await guide.$$eval('.guide-toc a', (links) => links.map((a) => [a.textContent, document.querySelector(a.getAttribute('href'))?.textContent]));
  assert.deepEqual(toc, sections.map((title) => [title, title]));
  // French spacing: no plain space before ":", ";", "?", "!" or "»" and none after "«",
  // in the text outside code.
  const loose = await guide.evaluate(() => {
    const walker = document.createTreeWalker(document.getElementById('guide'), NodeFilter.SHOW_TEXT);
    const found = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest('code')) continue;
      const m = node.data.match(/.{0,20}( [:;?!»]|« ).{0,10}/);
      if (m) found.push(m[0]);
    }
    return found;
  });
  assert.deepEqual(loose, []);
  // The Markdown is rendered, not shown: tables, lists, bold; no raw marks left.
  const rendered = await guide.evaluate(() => ({
    source: document.getElementById('guide-source') !== null,
    tables: document.querySelectorAll('#guide table').length,
    firstRow: [...document.querySelectorAll('#guide table:first-of-type th')].map((th) => th.textContent),
    strong: document.querySelectorAll('#guide strong').length,
    raw: /(^|\s)(#{1,3} |\*\*|\|---)/.test(document.getElementById('guide').textContent),
    font: getComputedStyle(document.body).fontFamily,
  }));
  assert.deepEqual(rendered, {
    source: false, tables: 4, firstRow: ['Champ', "Ce qu'il indique", 'Unité et limites'],
    strong: rendered.strong, raw: false, font: rendered.font,
  });
  assert.ok(rendered.strong > 10);
  assert.match(rendered.font, /^Inter,/);
  assert.deepEqual(errors, []);
  await t.close();
});
