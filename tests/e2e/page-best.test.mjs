// « Meilleures selon » with more than 50 allocations: the status gives how
// many there are in all, and choosing a criterion asks the server for the
// best 50 of all of them, as a run (indicator, « Annuler »). With 50 or fewer
// the page orders what it has and asks nothing. Skipped, saying why, while
// the server has no ranking route.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  useServerAndBrowser, openPage, setForm, solve, request, level, teacher, fakePicker, savedWorkbook, rowsOf, SEVEN,
} from './browser-kit.mjs';

const live = useServerAndBrowser();
const OUT = path.resolve(import.meta.dirname, '../../test-results');

// Every /api/best request the page sends, with its criterion and body, and the answers.
function recordBest(page) {
  const log = { requests: [], answers: new Map() };
  page.on('request', (req) => {
    const url = new URL(req.url());
    if (url.pathname === '/api/best') log.requests.push({ by: url.searchParams.get('by'), body: JSON.parse(req.postData()) });
  });
  page.on('response', (res) => {
    const url = new URL(res.url());
    if (url.pathname === '/api/best' && res.ok()) log.answers.set(url.searchParams.get('by'), res.json());
  });
  return log;
}

// The thousands of a count are set apart by a narrow no-break space.
const count = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u202f');
const shownNames = (page) => page.$$eval('#cards-grid .result-card', (cards) => cards.map((c) =>
  `${c.querySelector('h3').textContent}|${c.querySelector('.progress-info').textContent}|${[...c.querySelectorAll('.class-item')].map((i) => i.textContent).join('|')}`));
const expectedNames = (solution) => Object.keys(solution).map((n) =>
  `👤 ${n}|Charge : ${solution[n].heures} h / ${SEVEN.teachers.find((x) => x.name === n).base + 2} h max|${solution[n].details.map((d) => `•${d}`).join('|')}`);

test('after a run with more than 50, the status gives the total and a criterion shows the best 50 of all', async () => {
  const tp = await openPage(live.browser, live.server, { initScript: fakePicker, viewport: { width: 1366, height: 768 } });
  const { page } = tp;
  const log = recordBest(page);
  await setForm(page, SEVEN);
  await solve(page);
  // The total, asked beside the page with the first criterion.
  await page.waitForSelector('#status-box .status-total', { timeout: 30000 });
  mkdirSync(OUT, { recursive: true });
  await page.screenshot({ path: path.join(OUT, 'best-before.png') });
  assert.equal(log.requests.length, 1);
  assert.equal(log.requests[0].by, 'preparations');
  assert.deepEqual(log.requests[0].body, await page.evaluate(() => getInputs()));
  const first = await log.answers.get('preparations');
  assert.equal(first.too_many, true);
  const total = await page.$eval('#status-box .status-total', (el) => el.textContent);
  // Past a million the total is a lower bound (at least `total`): "plus de"
  // names the number just below it, never more than is proven.
  assert.equal(total, first.total_exact ? `${count(first.total)} configurations au total.` : `Plus de ${count(first.total - 1)} configurations au total.`);

  // That ranking was kept: choosing its criterion asks nothing more.
  await page.selectOption('#sort-select', 'preparations');
  assert.equal(log.requests.length, 1);
  assert.deepEqual(await shownNames(page), expectedNames(first.solutions[0]));

  // Another criterion: a run of its own, whose 50 the list, the arrows and the export follow.
  await page.selectOption('#sort-select', 'partages');
  await page.waitForFunction(() => document.getElementById('nav-bar').style.display === 'flex'
    && !document.getElementById('solve-btn').disabled, null, { timeout: 30000 });
  assert.deepEqual(log.requests.map((r) => r.by), ['preparations', 'partages']);
  const best = await log.answers.get('partages');
  const options = await page.$$eval('#solution-select option', (os) => os.map((o) => o.textContent));
  assert.equal(options.length, best.solutions.length);
  assert.equal(options.at(-1), `Config ${best.solutions.length} / ${best.solutions.length}`);
  assert.deepEqual(await shownNames(page), expectedNames(best.solutions[0]));
  await page.screenshot({ path: path.join(OUT, 'best-partages.png') });
  await page.click('text=◀ Précédent');
  assert.deepEqual(await shownNames(page), expectedNames(best.solutions.at(-1)));
  assert.match(await page.$eval('#solution-summary strong', (el) => el.textContent), /^\d+ classes? partagées?$/);

  await page.click('.export-btn');
  const rows = rowsOf((await savedWorkbook(page)).workbook.worksheets[0]);
  const headers = rows.filter((_, i) => i > 0 && /^Configuration n°/.test(rows[i - 1][0]));
  assert.deepEqual(headers[0], Object.keys(best.solutions[0]).map((n) => `${n} (${String(best.solutions[0][n].heures).replace('.', ',')} h)`));
  assert.equal(headers.length, best.solutions.length);

  // Back to the order found: the run's own 50, no request.
  await page.selectOption('#sort-select', 'found');
  assert.equal(log.requests.length, 2);
  await tp.close();
});

test('a ranking under way shows the indicator and « Annuler » keeps the list shown', async () => {
  const tp = await openPage(live.browser, live.server);
  const { page } = tp;
  await setForm(page, SEVEN);
  await solve(page);
  await page.waitForSelector('#status-box .status-total', { timeout: 30000 });
  const before = await shownNames(page);
  const held = [];
  await page.route('**/api/best**', (route) => { held.push(route); });
  await page.selectOption('#sort-select', 'hsa_max');
  await page.waitForFunction(() => document.getElementById('spinner-container').style.display === 'flex');
  assert.equal(await page.isVisible('#nav-bar'), false);
  assert.equal(await page.getAttribute('#results-panel', 'aria-busy'), 'true');
  await page.click('#cancel-btn');
  assert.deepEqual(await shownNames(page), before);
  assert.equal(await page.inputValue('#sort-select'), 'found');
  assert.equal(await page.isVisible('#nav-bar'), true);
  const note = await page.$eval('#status-box .status-note', (el) => el.textContent);
  assert.equal(note, 'Classement annulé\u00a0: la liste affichée reste la même.');
  await page.unroute('**/api/best**');
  for (const route of held) await route.abort().catch(() => {});
  await tp.close();
});

test('with 50 or fewer, a criterion orders what is there and asks the server nothing', async () => {
  const tp = await openPage(live.browser, live.server);
  const { page } = tp;
  const log = recordBest(page);
  await setForm(page, request({ '6e': level(4.5, 2, true), '5e': level(3.5, 1), '3e': level(3.5, 1) },
    [teacher('A', 6, 3), teacher('B', 6, 4), teacher('C', 0, 6)], 1));
  await solve(page);
  for (const key of ['preparations', 'partages', 'profs_hsa', 'hsa_max', 'ecart_hsa']) await page.selectOption('#sort-select', key);
  assert.deepEqual(log.requests, []);
  assert.equal(await page.locator('#status-box .status-total').count(), 0);
  await tp.close();
});
