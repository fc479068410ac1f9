// Printing: under the print media the page shows only its print sheet (title,
// date, the configuration on show, one block per teacher), or every
// configuration one per page after « Imprimer tout ». The screenshot and the
// PDFs are left in test-results/ to be looked at.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { useServerAndBrowser, openPage, setForm, solveWithAnswer, request, level, teacher } from './browser-kit.mjs';

const live = useServerAndBrowser();
const OUT = path.resolve(import.meta.dirname, '../../test-results');

// Three configurations; six teachers, so that the blocks fill most of a page.
const THREE = request({ '6e': level(4.5, 2, true), '5e': level(3.5, 2), '4e': level(3.5, 2), '3e': level(3.5, 2) },
  [teacher('MARTIN', 5, 0), teacher('BERNARD', 5, 0), teacher('DUBOIS', 7, 0), teacher('THOMAS', 7, 0),
    teacher('ROBERT', 0, 10, { evite: ['6e', '5e', '4e'] }), teacher('RICHARD', 0, 0)], 0);

// window.print opens a dialog that a headless test cannot close: count the calls.
function countPrints() {
  window.printCalls = 0;
  window.print = () => { window.printCalls += 1; };
}

const pdfPages = (pdf) => (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) ?? []).length;

// What the printed sheet holds, block by block.
const sheetOf = (page) => page.$$eval('#print-sheet .print-config', (blocks) => blocks.map((b) => ({
  title: b.querySelector('h1').textContent,
  date: b.querySelector('.print-date').textContent,
  config: b.querySelector('h2')?.textContent,
  structure: b.querySelector('.print-structure')?.textContent,
  teachers: [...b.querySelectorAll('.print-teacher')].map((t) => ({
    name: t.querySelector('h3').textContent,
    load: t.querySelector('.print-load').textContent,
    limits: t.querySelector('.print-limits').textContent,
    lines: [...t.querySelectorAll('li, .print-empty')].map((li) => li.textContent),
  })),
})));

test('printing shows the configuration on show alone, and Imprimer tout every one', async () => {
  mkdirSync(OUT, { recursive: true });
  const t = await openPage(live.browser, live.server, { initScript: countPrints });
  const { page } = t;
  await setForm(page, THREE);
  const answer = await solveWithAnswer(page);
  const n = answer.solutions.length;
  assert.equal(n, 3);
  await page.selectOption('#solution-select', '2');

  // On screen the sheet is hidden; on paper, it is all there is.
  assert.equal(await page.isVisible('#print-sheet'), false);
  await page.emulateMedia({ media: 'print' });
  const shown = await page.evaluate(() => ['header', 'main', 'footer', '#print-sheet']
    .map((sel) => getComputedStyle(document.querySelector(sel)).display));
  assert.deepEqual(shown, ['none', 'none', 'none', 'block']);

  const today = new Date().toLocaleDateString('fr-FR', { day: 'numeric', month: 'long', year: 'numeric' });
  const third = answer.solutions[2];
  const sheet = await sheetOf(page);
  assert.equal(sheet.length, 1);
  assert.deepEqual(sheet[0], {
    title: 'Velmora — Répartition des classes',
    date: `Le ${today}`,
    config: `Configuration 3 / ${n}`,
    structure: 'Structure\u00a0: 6e\u00a0: 2 classes de 4,5 h + quinzaine\u202f; 5e\u00a0: 2 classes de 3,5 h\u202f; '
      + '4e\u00a0: 2 classes de 3,5 h\u202f; 3e\u00a0: 2 classes de 3,5 h · classes partagées\u00a0: 0 au plus',
    teachers: Object.keys(third).map((name) => {
      const t = THREE.teachers.find((x) => x.name === name);
      return {
        name,
        load: `Charge\u00a0: ${String(third[name].heures).replace('.', ',')} h / ${t.base + t.hsa_max} h max`,
        limits: `base ${t.base} h · HSA ${t.hsa_max} h au plus · 3 niveaux au plus · 4 classes par niveau au plus`
          + (t.evite.length > 0 ? ` · évités\u00a0: ${t.evite.join(', ')}` : ''),
        lines: third[name].details.length > 0 ? third[name].details : ['Aucun service affecté'],
      };
    }),
  });
  // Nothing clipped: every block shows its whole content and stays within the page's width.
  const clipped = await page.$$eval('#print-sheet *', (els) => els.filter((el) =>
    el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1
    || el.getBoundingClientRect().right > document.documentElement.clientWidth + 1).map((el) => el.className));
  assert.deepEqual(clipped, []);

  await page.screenshot({ path: path.join(OUT, 'print-current.png'), fullPage: true });
  const current = await page.pdf({ format: 'A4', preferCSSPageSize: true });
  writeFileSync(path.join(OUT, 'print-current.pdf'), current);
  assert.equal(pdfPages(current), 1);

  // The buttons: « Imprimer » prints the one on show, « Imprimer tout » all of
  // them, one per page, in the order shown; after printing, the one on show again.
  await page.emulateMedia({ media: 'screen' });
  await page.click('text=🖨️ Imprimer');
  assert.equal(await page.evaluate(() => window.printCalls), 1);
  assert.equal((await sheetOf(page)).length, 1);
  await page.selectOption('#sort-select', 'ecart_hsa');
  await page.click('text=Imprimer tout');
  assert.equal(await page.evaluate(() => window.printCalls), 2);
  const all = await sheetOf(page);
  assert.deepEqual(all.map((b) => b.config), [1, 2, 3].map((k) => `Configuration ${k} / 3`));
  const firstShown = await page.$$eval('#cards-grid h3', (hs) => hs.map((h) => h.textContent.replace('👤 ', '')));
  assert.deepEqual(all[0].teachers.map((x) => x.name), firstShown);
  await page.emulateMedia({ media: 'print' });
  const every = await page.pdf({ format: 'A4', preferCSSPageSize: true });
  writeFileSync(path.join(OUT, 'print-all.pdf'), every);
  assert.equal(pdfPages(every), 3);
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  assert.deepEqual((await sheetOf(page)).map((b) => b.config), ['Configuration 1 / 3']);

  // A configuration longer than a page: every page repeats the title, the
  // date and the configuration number, as the head of the sheet's table.
  await page.emulateMedia({ media: 'screen' });
  await setForm(page, request({ '6e': level(4.5, 1, true) },
    Array.from({ length: 24 }, (_, i) => teacher(`ENSEIGNANT ${i + 1}`, 0, 10))));
  await solveWithAnswer(page);
  await page.emulateMedia({ media: 'print' });
  const head = await page.$eval('#print-sheet .print-config', (table) => ({
    display: getComputedStyle(table.tHead).display,
    text: table.tHead.textContent,
  }));
  assert.deepEqual(head, { display: 'table-header-group', text: `Velmora — Répartition des classesLe ${today}Configuration 1 / 24` });
  const long = await page.pdf({ format: 'A4', preferCSSPageSize: true });
  writeFileSync(path.join(OUT, 'print-long.pdf'), long);
  assert.ok(pdfPages(long) >= 2, 'the configuration runs over a page');
  await page.emulateMedia({ media: 'screen' });

  // Before any run, the sheet says there is nothing to print rather than printing a blank page.
  const fresh = await openPage(live.browser, live.server);
  await fresh.page.emulateMedia({ media: 'print' });
  assert.deepEqual(await fresh.page.$$eval('#print-sheet .print-config', (bs) => bs.map((b) => b.textContent)),
    [`Velmora — Répartition des classesLe ${today}Aucune configuration à imprimer.`]);
  await fresh.close();
  await t.close();
});
