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

// The five criteria of one configuration, from its records: levels each
// teacher prepares added up, shared classes, teachers above their base, the
// largest overtime and the gap between the largest and the smallest.
const CRITERIA = ['preparations', 'partages', 'profs_hsa', 'hsa_max', 'ecart_hsa'];

function figuresOf(solution, req) {
  const base = Object.fromEntries(req.teachers.map((t) => [t.name, t.base]));
  const names = Object.keys(solution);
  const overtime = names.map((n) => solution[n].heures - base[n]);
  const shareLines = names.flatMap((n) => solution[n].details).filter((l) => /\(partagée, /.test(l)).length;
  return {
    preparations: names.reduce((sum, n) => sum + solution[n].niveaux.length, 0),
    partages: shareLines / 2,
    profs_hsa: overtime.filter((o) => o > 0).length,
    hsa_max: Math.max(...overtime),
    ecart_hsa: Math.max(...overtime) - Math.min(...overtime),
  };
}

// Indexes into the answer's list: by the chosen criterion, ties broken by the
// others in their order, then by the order found.
function expectedOrder(figures, key) {
  const keys = [key, ...CRITERIA.filter((k) => k !== key)];
  return figures.map((f, i) => i).sort((a, b) => {
    for (const k of keys) if (figures[a][k] !== figures[b][k]) return figures[a][k] - figures[b][k];
    return a - b;
  });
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

test('each criterion orders the list and the arrows, ties broken by the others then the order found', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, VARIED);
  const answer = await solveWithAnswer(page);
  assert.equal(answer.too_many, false);
  const figures = answer.solutions.map((s) => figuresOf(s, VARIED));
  const varying = CRITERIA.filter((key) => new Set(figures.map((f) => f[key])).size > 1);
  assert.ok(varying.length >= 3, `the fixture varies in ${varying}`);

  const found = answer.solutions.map((_, i) => i);
  assert.deepEqual(await page.inputValue('#sort-select'), 'found');
  assert.deepEqual(await shownOrder(page, answer), found, 'the default keeps the order found');
  const labels = await page.$$eval('#sort-select option', (opts) => opts.map((o) => [o.value, o.textContent]));
  assert.deepEqual(labels.map(([value]) => value), ['found', ...CRITERIA]);

  for (const key of [...CRITERIA, 'found']) {
    await page.selectOption('#sort-select', key);
    assert.equal(await page.inputValue('#solution-select'), '0', `${key}: the first of the new order is on show`);
    assert.deepEqual(await shownOrder(page, answer), key === 'found' ? found : expectedOrder(figures, key), key);
    const options = await page.$$eval('#solution-select option', (opts) => opts.map((o) => o.textContent));
    assert.deepEqual([options[0], options.at(-1)], ['Config 1 / 30', 'Config 30 / 30']);
  }

  // A new run keeps the chosen criterion.
  await page.selectOption('#sort-select', 'ecart_hsa');
  const again = await solveWithAnswer(page);
  assert.deepEqual(await shownOrder(page, again), expectedOrder(again.solutions.map((s) => figuresOf(s, VARIED)), 'ecart_hsa'));
  await t.close();
});

const PART_TEXT = {
  preparations: (v) => `${v} ${v > 1 ? 'niveaux' : 'niveau'} à préparer`,
  partages: (v) => `${v} ${v > 1 ? 'classes partagées' : 'classe partagée'}`,
  profs_hsa: (v) => `${v} ${v > 1 ? 'enseignants' : 'enseignant'} en HSA`,
  hsa_max: (v) => `HSA maximale ${fr(v)} h`,
  ecart_hsa: (v) => `écart d'HSA ${fr(v)} h`,
};

test('the summary line and each card give the criterion\'s value for the configuration on show', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, VARIED);
  const answer = await solveWithAnswer(page);
  const figures = answer.solutions.map((s) => figuresOf(s, VARIED));
  const summary = () => page.locator('#solution-summary').textContent();
  const expected = (pos, f, key, foundAt) => {
    const keys = key ? [key, ...CRITERIA.filter((k) => k !== key)] : CRITERIA;
    return `Config ${pos}${foundAt ? ` (n°${foundAt} dans l'ordre trouvé)` : ''}\u00a0: `
      + keys.map((k) => PART_TEXT[k](f[k])).join(' · ');
  };

  assert.equal(await summary(), expected(1, figures[0]));
  for (const idx of [1, 5, 29]) {
    await page.selectOption('#solution-select', String(idx));
    assert.equal(await summary(), expected(idx + 1, figures[idx]));
  }
  assert.equal(await page.locator('.criterion-value').count(), 0, 'no criterion value in the order found');
  await page.selectOption('#sort-select', 'hsa_max');
  const order = expectedOrder(figures, 'hsa_max');
  assert.equal(await summary(), expected(1, figures[order[0]], 'hsa_max', order[0] === 0 ? null : order[0] + 1));
  assert.equal(await page.locator('#solution-summary strong').textContent(), PART_TEXT.hsa_max(figures[order[0]].hsa_max));
  await page.click('text=◀ Précédent');
  assert.equal(await summary(), expected(30, figures[order[29]], 'hsa_max', order[29] === 29 ? null : order[29] + 1));

  // Each card: the teacher's own part of the criterion.
  const shown = answer.solutions[order[29]];
  const base = Object.fromEntries(VARIED.teachers.map((x) => [x.name, x.base]));
  const cards = await page.$$eval('.result-card', (cs) => cs.map((c) => [c.querySelector('h3').textContent.replace('👤 ', ''), c.querySelector('.criterion-value').textContent]));
  assert.deepEqual(cards, Object.keys(shown).map((n) => [n, `HSA\u00a0: ${fr(shown[n].heures - base[n])} h`]));
  await page.selectOption('#sort-select', 'preparations');
  const first = answer.solutions[expectedOrder(figures, 'preparations')[0]];
  assert.deepEqual(await page.$$eval('.criterion-value', (vs) => vs.map((v) => v.textContent)),
    Object.keys(first).map((n) => PART_TEXT.preparations(first[n].niveaux.length)));

  // Hidden with the navigation bar when there is nothing to show.
  await setForm(page, request({ '6e': level(4.5, 1, true) }, [teacher('A', 30, 0)]));
  await solveWithAnswer(page);
  assert.equal(await page.isVisible('#solution-summary'), false);
  await t.close();
});

test('the export and the print follow the order shown', async () => {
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
  const order = expectedOrder(figures, 'preparations');
  assert.notDeepEqual(headers(order), headers(figures.map((_, i) => i)), 'the fixture tells the two orders apart');
  await page.selectOption('#sort-select', 'preparations');
  await page.click('.export-btn');
  const blocks = blocksOf(rowsOf((await savedWorkbook(page)).workbook.worksheets[0]));
  assert.deepEqual(blocks.map(([title]) => title), order.map((_, k) => `Configuration n°${k + 1}`));
  assert.deepEqual(blocks.map(([, header]) => header), headers(order));

  // « Imprimer tout »: the same order, one configuration a page.
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('text=Imprimer tout');
  const printed = await page.$$eval('#print-sheet .print-config', (ps) => ps.map((p) =>
    [...p.querySelectorAll('.print-teacher')].map((b) => `${b.querySelector('h3').textContent} (${b.querySelector('.print-load').textContent.match(/Charge\u00a0: ([\d,]+) h/)[1]} h)`)));
  assert.deepEqual(printed, headers(order));
  await t.close();
});
