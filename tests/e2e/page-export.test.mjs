// The spreadsheet export in the browser: the workbook written through the
// save-file picker or, without one, downloaded, then read back with exceljs,
// an independent reader.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  useServerAndBrowser, openPage, setForm, solve, solveWithAnswer, request, level, teacher,
  fakePicker, noPicker, savedWorkbook, readWorkbook, rowsOf,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// A must hold exactly 5 h: the 6e class or the 5e class; B takes the rest.
const TWO = request({ '6e': level(4.5, 1, true), '5e': level(4.5, 1, true), '3e': level(3.5, 1) },
  [teacher('A', 5, 0), teacher('B', 0, 10)]);

test('the export of a run, through the save-file picker', async () => {
  const t = await openPage(live.browser, live.server, { initScript: fakePicker });
  const { page } = t;
  await setForm(page, TWO);
  await solve(page);
  // Level cells take the form's hours at export time; header cells keep the answer's.
  await page.locator('.struct-row[data-level="3e"] .level-hours').fill('4');
  await page.click('.export-btn');
  const { options, types, workbook } = await savedWorkbook(page);

  assert.deepEqual(options, {
    suggestedName: 'repartitions_toutes_configs.xlsx',
    types: [{
      description: 'Classeurs Excel (*.xlsx)',
      accept: { 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': ['.xlsx'] },
    }],
  });
  assert.deepEqual(types, ['application/octet-stream']);
  assert.deepEqual(workbook.worksheets.map((s) => s.name), ['Répartitions', 'Détail']);
  const sheet = workbook.worksheets[0];
  assert.deepEqual(rowsOf(sheet), [
    ['Configuration n°1'],
    ['A (5 h)', 'B (8,5 h)'],
    ['6e (5 h)', '5e (5 h)'],
    ['', '3e (4 h)'],
    [],
    ['Configuration n°2'],
    ['A (5 h)', 'B (8,5 h)'],
    ['5e (5 h)', '6e (5 h)'],
    ['', '3e (4 h)'],
  ]);
  for (let col = 1; col <= 4; col++) assert.ok(Math.abs(sheet.getColumn(col).width - 22) < 1, `column ${col} width`);
  // « Détail »: each group at the hours of the request that was solved (3e
  // at 3.5 h, not the 4 h typed since), and each teacher's total.
  const WHOLE_Q = 'classe entière + AB en quinzaine';
  assert.deepEqual(rowsOf(workbook.worksheets[1]), [
    ['Configuration', 'Enseignant', 'Niveau', 'Classes', 'Service', 'Heures'],
    [1, 'A', '6e', 1, WHOLE_Q, 5],
    [1, 'A', 'Total', '', '', 5],
    [1, 'B', '5e', 1, WHOLE_Q, 5],
    [1, 'B', '3e', 1, 'classe entière', 3.5],
    [1, 'B', 'Total', '', '', 8.5],
    [],
    [2, 'A', '5e', 1, WHOLE_Q, 5],
    [2, 'A', 'Total', '', '', 5],
    [2, 'B', '6e', 1, WHOLE_Q, 5],
    [2, 'B', '3e', 1, 'classe entière', 3.5],
    [2, 'B', 'Total', '', '', 8.5],
  ]);
  assert.deepEqual(t.consoleMessages.filter((m) => m.type === 'error'), []);
  await t.close();
});

test('the « Détail » sheet adds up: shares at their true hours, each total the hours shown', async () => {
  const t = await openPage(live.browser, live.server, { initScript: fakePicker });
  const { page } = t;
  // Thirty configurations, many with a class shared between two teachers.
  await setForm(page, request({ '6e': level(4.5, 2, true), '5e': level(3.5, 1), '3e': level(3.5, 1) },
    [teacher('A', 6, 3), teacher('B', 6, 4), teacher('C', 0, 6)], 1));
  const answer = await solveWithAnswer(page);
  await page.click('.export-btn');
  const rows = rowsOf((await savedWorkbook(page)).workbook.worksheets[1]).slice(1).filter((r) => r.length > 0);
  const groups = new Map();
  for (const [k, name, levelName, , service, hours] of rows) {
    const key = `${k}|${name}`;
    if (!groups.has(key)) groups.set(key, { sum: 0, total: null, shares: 0 });
    const g = groups.get(key);
    if (levelName === 'Total') g.total = hours;
    else g.sum += hours;
    if (service === 'partagée') g.shares++;
  }
  let shares = 0;
  answer.solutions.forEach((solution, idx) => {
    for (const name of Object.keys(solution)) {
      const g = groups.get(`${idx + 1}|${name}`);
      assert.equal(g.total, solution[name].heures, `configuration ${idx + 1}, ${name}: total`);
      assert.equal(g.sum, g.total, `configuration ${idx + 1}, ${name}: the rows add up`);
      assert.equal(g.shares, solution[name].details.filter((l) => l.includes('(partagée')).length);
      shares += g.shares;
    }
  });
  assert.equal(groups.size, answer.solutions.length * 3);
  assert.ok(shares >= 10, `the fixture has shared classes (${shares} shares)`);
  await t.close();
});

// Solutions put straight into the page: lines the solver never writes in this
// order, levels the form does not have, a fifth teacher.
const crafted = [{
  '12': { name: '12', heures: 19.5, niveaux: ['6e', '3e', '5e', '1re'], details: [
    '1 classe de 3e (classe entière)',
    '1 classe de 1re (classe entière)',
    '2 classes de 5e (classe entière)',
    '1 classe de 6e (partagée, 2,5 h)',
    'x classes de 4e (classe entière)',
    '0 classe de 4e (classe entière)',
    '1 classe de 2nde (classe entière)',
    '2 classes de 6e (classe entière + AB en quinzaine)',
  ] },
  'ANNE': { name: 'ANNE', heures: 3.25, niveaux: ['4e'], details: ['1 classe de 4e (partagée, 1,5 h)'] },
  'BOB': { name: 'BOB', heures: 0, niveaux: [], details: [] },
  'CLO': { name: 'CLO', heures: 0, niveaux: null, details: null },
  'DAN': { name: 'DAN', heures: 18, niveaux: ['4e'], details: ['1 classe de 4e (classe entière)'] },
}, {
  'ANNE': { name: 'ANNE', heures: 0, niveaux: [], details: [] },
}];

test('level cells: one per class, sorted 6e to 3e then others, hours of the form', async () => {
  const t = await openPage(live.browser, live.server, { initScript: fakePicker });
  const { page } = t;
  await page.evaluate((sols) => {
    const row = (lvl) => document.querySelector(`.struct-row[data-level="${lvl}"]`);
    row('6e').querySelector('.level-hours').value = '4.5';
    row('6e').querySelector('.q-checkbox').checked = true;
    row('5e').querySelector('.level-hours').value = '3.25';
    row('5e').querySelector('.q-checkbox').checked = false;
    row('4e').querySelector('.level-hours').value = '';
    row('3e').querySelector('.level-hours').value = '3.5';
    row('3e').querySelector('.q-checkbox').checked = false;
    solutions = sols;
    triggerExcelExport();
  }, crafted);
  const sheet = (await savedWorkbook(page)).workbook.worksheets[0];
  assert.deepEqual(rowsOf(sheet), [
    ['Configuration n°1'],
    ['12 (19,5 h)', 'ANNE (3,25 h)', 'BOB (0 h)', 'CLO (0 h)', 'DAN (18 h)'],
    ['6e (5 h)', '4e (0 h)', '', '', '4e (0 h)'],
    ['6e (5 h)'],
    ['6e (5 h)'],
    ['5e (3,25 h)'],
    ['5e (3,25 h)'],
    ['3e (3,5 h)'],
    ['1re (3,5 h)'],
    ['2nde (3,5 h)'],
    [],
    ['Configuration n°2'],
    ['ANNE (0 h)'],
  ]);
  assert.ok(Math.abs(sheet.getColumn(4).width - 22) < 1);
  assert.notEqual(Math.round(sheet.getColumn(5).width ?? 0), 22, 'a fifth column keeps the default width');
  await t.close();
});

test('without the picker the file is downloaded; a cancelled picker is only logged', async () => {
  const plain = await openPage(live.browser, live.server, { initScript: noPicker, acceptDownloads: true });
  await setForm(plain.page, TWO);
  await solve(plain.page);
  const [download] = await Promise.all([plain.page.waitForEvent('download'), plain.page.click('.export-btn')]);
  assert.equal(download.suggestedFilename(), 'repartitions_toutes_configs.xlsx');
  const workbook = await readWorkbook(readFileSync(await download.path()));
  assert.deepEqual(rowsOf(workbook.worksheets[0]).slice(0, 3),
    [['Configuration n°1'], ['A (5 h)', 'B (8,5 h)'], ['6e (5 h)', '5e (5 h)']]);
  assert.equal(await plain.page.locator('body > a[download]').count(), 0, 'the link is removed');
  await plain.close();

  const cancel = await openPage(live.browser, live.server, { initScript: `(${fakePicker})('cancel')` });
  await setForm(cancel.page, TWO);
  await solve(cancel.page);
  await cancel.page.click('.export-btn');
  await waitFor(() => cancel.consoleMessages.some((m) => m.text.startsWith('Save cancelled or failed:')));
  assert.equal(await cancel.page.evaluate(() => window.savedFiles.length), 0);
  assert.equal((await cancel.page.textContent('#status-box')).startsWith('✔️ 2 configuration'), true);
  await cancel.close();
});

async function waitFor(check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
