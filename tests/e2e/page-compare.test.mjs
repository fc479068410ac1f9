// Comparing the configurations: the sort control, the summary line of the
// configuration on show, and the export that keeps the order shown. The
// expected orders come from figures computed here from the answer's records.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  useServerAndBrowser, openPage, setForm, solveWithAnswer, request, level, teacher, fakePicker, savedWorkbook, rowsOf,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// Thirty configurations that differ in split classes, levels per teacher and
// the spread of overtime (the total overtime is the same in all: every teacher
// holds at least the base, and the classes' hours are fixed).
const VARIED = request({ '6e': level(4.5, 2, true), '5e': level(3.5, 1), '3e': level(3.5, 1) },
  [teacher('A', 6, 3), teacher('B', 6, 4), teacher('C', 0, 6)], 1);

function figuresOf(solution, req) {
  const base = Object.fromEntries(req.teachers.map((t) => [t.name, t.base]));
  const accepts = new Set(req.teachers.filter((t) => t.hsa_max > 0).map((t) => t.name));
  const names = Object.keys(solution);
  const overtime = Object.fromEntries(names.map((n) => [n, solution[n].heures - base[n]]));
  const spread = names.filter((n) => accepts.has(n)).map((n) => overtime[n]);
  const shareLines = names.flatMap((n) => solution[n].details).filter((l) => /\(partagée, /.test(l)).length;
  return {
    hsa: names.reduce((sum, n) => sum + overtime[n], 0),
    shared: shareLines / 2,
    levels: Math.max(...names.map((n) => solution[n].niveaux.length)),
    spread: Math.max(...spread) - Math.min(...spread),
  };
}

// Indexes into the answer's list, smallest figure first, ties in the order found.
function expectedOrder(figures, key) {
  return figures.map((f, i) => [f[key], i]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map(([, i]) => i);
}

const fr = (n) => String(n).replace('.', ',');

// The order the page shows, as indexes into the answer's list: the drop-down
// list's configurations read back one by one through the cards on show.
async function shownOrder(page, answer) {
  const keyOf = (solution) => Object.keys(solution).map((n) => `${n}|${solution[n].details.join('|')}`).join('#');
  const keys = answer.solutions.map(keyOf);
  const order = [];
  const count = await page.locator('#solution-select option').count();
  for (let i = 0; i < count; i++) {
    if (i > 0) await page.click('text=Suivant ▶');
    const shown = await page.$$eval('#cards-grid .result-card', (cards) => cards.map((c) =>
      `${c.querySelector('h3').textContent.replace('👤 ', '')}|${[...c.querySelectorAll('.class-item:not(.empty) span:last-child')].map((s) => s.textContent).join('|')}`).join('#'));
    order.push(keys.indexOf(shown));
  }
  return order;
}

test('each sort orders the list and the arrows by its figure, ties in the order found', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, VARIED);
  const answer = await solveWithAnswer(page);
  assert.equal(answer.too_many, false);
  const figures = answer.solutions.map((s) => figuresOf(s, VARIED));
  for (const key of ['shared', 'levels', 'spread']) {
    assert.ok(new Set(figures.map((f) => f[key])).size > 1, `the fixture varies in ${key}`);
  }
  assert.deepEqual(new Set(figures.map((f) => f.hsa)), new Set([5]));

  const found = answer.solutions.map((_, i) => i);
  assert.deepEqual(await page.inputValue('#sort-select'), 'found');
  assert.deepEqual(await shownOrder(page, answer), found, 'the default keeps the order found');

  const sorts = { hsa: found, shared: expectedOrder(figures, 'shared'), levels: expectedOrder(figures, 'levels'),
    spread: expectedOrder(figures, 'spread'), found };
  for (const [value, want] of Object.entries(sorts)) {
    await page.selectOption('#sort-select', value);
    assert.equal(await page.inputValue('#solution-select'), '0', `${value}: the first of the new order is on show`);
    assert.deepEqual(await shownOrder(page, answer), want, value);
    const options = await page.$$eval('#solution-select option', (opts) => opts.map((o) => o.textContent));
    assert.deepEqual([options[0], options.at(-1)], ['Config 1 / 30', 'Config 30 / 30']);
  }

  // A new run keeps the chosen sort.
  await page.selectOption('#sort-select', 'spread');
  const again = await solveWithAnswer(page);
  assert.deepEqual(await shownOrder(page, again), expectedOrder(again.solutions.map((s) => figuresOf(s, VARIED)), 'spread'));
  await t.close();
});

test('the summary line gives the figures of the configuration on show', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, VARIED);
  const answer = await solveWithAnswer(page);
  const figures = answer.solutions.map((s) => figuresOf(s, VARIED));
  const summary = () => page.locator('#solution-summary').textContent();
  const expected = (pos, f, foundAt) => `Config ${pos}${foundAt ? ` (n°${foundAt} dans l'ordre trouvé)` : ''} : `
    + `HSA utilisées : ${fr(f.hsa)} h au total · ${f.shared} ${f.shared > 1 ? 'classes partagées' : 'classe partagée'} · `
    + `${f.levels} ${f.levels > 1 ? 'niveaux' : 'niveau'} au plus pour un enseignant · `
    + `écart d'HSA entre enseignants : ${fr(f.spread)} h`;

  assert.equal(await summary(), expected(1, figures[0]));
  for (const idx of [1, 5, 29]) {
    await page.selectOption('#solution-select', String(idx));
    assert.equal(await summary(), expected(idx + 1, figures[idx]));
  }
  await page.selectOption('#sort-select', 'spread');
  const order = expectedOrder(figures, 'spread');
  assert.equal(await summary(), expected(1, figures[order[0]], order[0] === 0 ? null : order[0] + 1));
  await page.click('text=◀ Précédent');
  assert.equal(await summary(), expected(30, figures[order[29]], order[29] === 29 ? null : order[29] + 1));

  // Hidden with the navigation bar when there is nothing to show.
  await setForm(page, request({ '6e': level(4.5, 1, true) }, [teacher('A', 30, 0)]));
  await solveWithAnswer(page);
  assert.equal(await page.isVisible('#solution-summary'), false);
  await t.close();
});

test('the export writes the configurations in the order shown', async () => {
  const t = await openPage(live.browser, live.server, { initScript: fakePicker });
  const { page } = t;
  await setForm(page, VARIED);
  const answer = await solveWithAnswer(page);
  const figures = answer.solutions.map((s) => figuresOf(s, VARIED));
  // Each block's title and header row: the header names the teachers with
  // their hours, which tell the configurations apart well enough here.
  const blocksOf = (rows) => rows.flatMap((row, i) => (/^Configuration n°/.test(row[0]) ? [[row[0], rows[i + 1]]] : []));
  const headers = (order) => order.map((i) => {
    const s = answer.solutions[i];
    return Object.keys(s).map((n) => `${n} (${fr(s[n].heures)} h)`);
  });
  const order = expectedOrder(figures, 'levels');
  assert.notDeepEqual(headers(order), headers(figures.map((_, i) => i)), 'the fixture tells the two orders apart');
  await page.selectOption('#sort-select', 'levels');
  await page.click('.export-btn');
  const blocks = blocksOf(rowsOf((await savedWorkbook(page)).workbook.worksheets[0]));
  assert.deepEqual(blocks.map(([title]) => title), order.map((_, k) => `Configuration n°${k + 1}`));
  assert.deepEqual(blocks.map(([, header]) => header), headers(order));
  await t.close();
});
