// Typed values in the form: decimal commas, values out of a field's bounds
// (marked, and the run refused before anything is sent), and the note about
// cards without a name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  useServerAndBrowser, openPage, setForm, solve, statusOf, request, level, teacher,
  recordSolveRequests, typeInto,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// Plenty of room: any sensible value of the fields below still has solutions.
const ROOMY = request({ '6e': level(4.5, 1, true), '5e': level(3.5, 1), '4e': level(3.5, 1), '3e': level(3.5, 1) },
  [teacher('PROF 1', 0, 10), teacher('PROF 2', 0, 10), teacher('PROF 3', 0, 10)]);

const row = (lvl, cls) => `.struct-row[data-level="${lvl}"] .${cls}`;
const card = (n, cls) => `.teacher-card-form:nth-child(${n}) .${cls}`;

test('a decimal comma typed or pasted in a number field is read as a point', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const sent = recordSolveRequests(page);
  await setForm(page, ROOMY);
  await typeInto(page.locator(row('6e', 'level-hours')), '4,5');
  await typeInto(page.locator(row('3e', 'level-hours')), '2,5');
  // Typed with a comma, "18,5" would have become 185: it stays 18.5, refused as a fraction.
  await typeInto(page.locator(card(1, 't-base')), '18,5');
  assert.equal(await page.locator(card(1, 't-base')).inputValue(), '18.5');
  assert.equal(await page.locator(card(1, 't-base')).getAttribute('aria-invalid'), 'true');
  await typeInto(page.locator(card(1, 't-base')), '18');
  // A pasted "3,5" too.
  await page.locator(row('5e', 'level-hours')).fill('');
  await page.locator(row('5e', 'level-hours')).focus();
  await page.evaluate((sel) => {
    const data = new DataTransfer();
    data.setData('text/plain', '3,5');
    document.querySelector(sel).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, row('5e', 'level-hours'));

  const fields = await page.$$eval('input[type="number"]', (inputs) => inputs.map((i) => i.value));
  assert.deepEqual(fields.slice(0, 8), ['4.5', '1', '3.5', '1', '3.5', '1', '2.5', '1']);
  await solve(page);
  assert.equal(sent.length, 1);
  const req = sent[0];
  assert.deepEqual(Object.values(req.structure).map((l) => l.heures_ce), [4.5, 3.5, 3.5, 2.5]);
  assert.deepEqual(req.teachers.map((x) => [x.base, x.hsa_max]), [[18, 10], [0, 10], [0, 10]]);
  assert.deepEqual(t.dialogs, []);
  await t.close();
});

// The page's sentences put a no-break space before ":" and inside « ».
const nb = (text) => text.replace(/ ([:»])/g, '\u00a0$1').replace(/« /g, '«\u00a0');

// Each case: the field, what is typed, and the alert that names it. Every
// value the run would use must be the value shown: out of bounds, a fraction
// in a whole-number field, a quarter hour, an emptied field are all refused.
// The alert names the field, says what it holds, and gives the field's own message.
const alertFor = (name, holds, message) => `Erreur : le champ ${name} ${holds}. ${message} Corrigez-le puis relancez le calcul.`;
const NEGATIVE = 'Valeur négative : saisissez un nombre positif ou nul.';
const WHOLE = 'Nombre entier attendu : pas de décimales.';
const EMPTY = 'Champ vide : saisissez une valeur.';
const refused = [
  { field: row('5e', 'level-hours'), typed: '-1,25', alert: alertFor('« Heures par classe de 5e »', 'vaut -1,25', NEGATIVE) },
  { field: row('3e', 'classes-count'), typed: '11', alert: alertFor('« Nombre de classes de 3e »', 'vaut 11', 'Valeur trop grande : 10 au plus.') },
  { field: card(2, 't-base'), typed: '31', alert: alertFor('« Base » de PROF 2', 'vaut 31', 'Valeur trop grande : 30 au plus.') },
  { field: card(1, 't-hsa'), typed: '-1', alert: alertFor('« HSA max » de PROF 1', 'vaut -1', NEGATIVE) },
  { field: card(3, 't-max-niv'), typed: '5', alert: alertFor('« Niv. max » de PROF 3', 'vaut 5', 'Valeur trop grande : 4 au plus.') },
  { field: card(3, 't-max-classes-lvl'), typed: '10,5', alert: alertFor('« Cl. max/niv » de PROF 3', 'vaut 10,5', 'Valeur trop grande : 10 au plus.') },
  { field: card(1, 't-base'), typed: '18,5', alert: alertFor('« Base » de PROF 1', 'vaut 18,5', WHOLE) },
  { field: card(2, 't-hsa'), typed: '2,5', alert: alertFor('« HSA max » de PROF 2', 'vaut 2,5', WHOLE) },
  { field: row('6e', 'classes-count'), typed: '5,5', alert: alertFor('« Nombre de classes de 6e »', 'vaut 5,5', WHOLE) },
  { field: row('4e', 'level-hours'), typed: '4,25', alert: alertFor('« Heures par classe de 4e »', 'vaut 4,25', 'Heures entières ou demi-heures seulement (par exemple 3,5).') },
  { field: row('3e', 'level-hours'), typed: '', alert: alertFor('« Heures par classe de 3e »', 'est vide', EMPTY) },
  { field: card(2, 't-max-classes-lvl'), typed: '', alert: alertFor('« Cl. max/niv » de PROF 2', 'est vide', EMPTY) },
  { field: card(1, 't-base'), typed: '1e', alert: alertFor('« Base » de PROF 1', 'ne contient pas un nombre lisible', 'Valeur illisible : saisissez un nombre.') },
];

test('a refused value is marked for eye and screen reader, and the run refused before sending', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const sent = recordSolveRequests(page);
  await setForm(page, ROOMY);
  const before = await statusOf(page);
  for (const c of refused) {
    const field = page.locator(c.field);
    const kept = await field.inputValue();
    await typeInto(field, c.typed);
    const mark = await field.evaluate((el) => ({
      red: el.classList.contains('field-invalid'),
      invalid: el.getAttribute('aria-invalid'),
      message: document.getElementById(el.getAttribute('aria-describedby'))?.textContent,
      title: el.title,
    }));
    assert.deepEqual(mark, { red: true, invalid: 'true', message: mark.title, title: mark.title }, c.field);
    t.dialogs.length = 0;
    await page.click('#solve-btn');
    assert.deepEqual(t.dialogs, [nb(c.alert)]);
    assert.ok(nb(c.alert).includes(mark.title), 'the alert gives the field\'s own message');
    assert.equal(await page.evaluate(() => document.activeElement.className), await field.evaluate((el) => el.className));
    assert.deepEqual(await statusOf(page), before, 'the panel does not change');
    assert.equal(await page.isDisabled('#solve-btn'), false);
    await typeInto(field, kept);
    assert.deepEqual(await field.evaluate((el) => [el.classList.contains('field-invalid'), el.title,
      el.hasAttribute('aria-invalid'), el.hasAttribute('aria-describedby')]), [false, '', false, false]);
  }
  assert.deepEqual(sent, [], 'nothing was sent');

  // Two bad fields: the alert names the first, in the order of the form.
  await typeInto(page.locator(card(2, 't-hsa')), '12');
  await typeInto(page.locator(row('4e', 'level-hours')), '-3');
  t.dialogs.length = 0;
  await page.click('#solve-btn');
  assert.equal(t.dialogs.length, 1);
  assert.match(t.dialogs[0], /«\u00a0Heures par classe de 4e\u00a0» vaut -3\./);
  assert.equal(await page.locator('.field-invalid').count(), 2);

  // The bounds themselves and 0 are sent as shown; Niv. max 0 shows the 3 it stands for.
  await setForm(page, request({ '6e': level(10, 1), '5e': level(0, 0) },
    [teacher('PROF 1', 30, 10, { max_niv: 4, max_classes_per_lvl: 10 }), teacher('PROF 2', 0, 0)]));
  await page.locator(card(2, 't-max-niv')).fill('0');
  t.dialogs.length = 0;
  await solve(page);
  assert.equal(await page.locator(card(2, 't-max-niv')).inputValue(), '3');
  assert.deepEqual(t.dialogs, []);
  assert.equal(sent.length, 1);
  assert.deepEqual(sent[0].teachers.map((x) => [x.base, x.hsa_max, x.max_niv, x.max_classes_per_lvl]),
    [[30, 10, 4, 10], [0, 0, 3, 4]]);
  assert.equal(sent[0].structure['6e'].heures_ce, 10);
  assert.equal(await page.locator('.field-invalid').count(), 0);
  await t.close();
});

test('cards without a name among named ones get a note when the run starts', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const sent = recordSolveRequests(page);
  const note = () => page.evaluate(() => {
    const el = document.getElementById('unnamed-note');
    return el.style.display === 'none' ? null : el.textContent;
  });
  await setForm(page, ROOMY);
  await solve(page);
  assert.equal(await note(), null);

  await page.locator(card(2, 't-name')).fill('  ');
  assert.equal(await note(), null, 'only when the run starts');
  await solve(page);
  assert.equal(await note(), "1 enseignant sans nom n'est pas pris en compte");
  assert.deepEqual(sent.at(-1).teachers.map((x) => x.name), ['PROF 1', 'PROF 3']);

  // A value out of bounds in a card that is not sent does not stop the run.
  await page.locator(card(3, 't-name')).fill('');
  await typeInto(page.locator(card(3, 't-base')), '99');
  await solve(page);
  assert.equal(await note(), '2 enseignants sans nom ne sont pas pris en compte');
  assert.deepEqual(sent.at(-1).teachers.map((x) => x.name), ['PROF 1']);

  // Typing a name takes the note away; with every name blank the alert speaks alone.
  await page.locator(card(2, 't-name')).fill('PROF 2');
  assert.equal(await note(), null);
  await page.locator(card(1, 't-name')).fill('');
  await page.locator(card(2, 't-name')).fill('');
  t.dialogs.length = 0;
  await page.click('#solve-btn');
  assert.deepEqual(t.dialogs, ['Erreur: Veuillez ajouter au moins un enseignant.']);
  assert.equal(await note(), null);
  await t.close();
});
