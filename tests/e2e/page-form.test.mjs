// The configuration form in the browser, against the real server: defaults on
// a first start, what the form sends, the level buttons, the card builder and
// its older call shapes, and the form restored from config.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { useServerAndBrowser, openPage, waitForForm, solve, statusOf } from './browser-kit.mjs';

const live = useServerAndBrowser();

const defaultTeacher = (name) => ({
  name, base: 18, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [],
});
const DEFAULT_INPUT = {
  structure: {
    '6e': { heures_ce: 4.5, classes: 4, quinzaine: true },
    '5e': { heures_ce: 3.5, classes: 4, quinzaine: false },
    '4e': { heures_ce: 3.5, classes: 4, quinzaine: false },
    '3e': { heures_ce: 3.5, classes: 4, quinzaine: false },
  },
  teachers: ['PROF 1', 'PROF 2', 'PROF 3', 'PROF 4'].map(defaultTeacher),
  max_niv: 3,
  max_shared: 0,
};

const getInputs = (page) => page.evaluate(() => getInputs());

// Field values and level buttons of every teacher card, as shown.
const cardFields = (page) => page.$$eval('.teacher-card-form', (cards) => cards.map((card) => ({
  name: card.querySelector('.t-name').value,
  base: card.querySelector('.t-base').value,
  hsa: card.querySelector('.t-hsa').value,
  maxNiv: card.querySelector('.t-max-niv').value,
  maxCl: card.querySelector('.t-max-classes-lvl').value,
  levels: [...card.querySelectorAll('.lvl-state-btn')].map((b) => `${b.dataset.level}:${b.dataset.state}:${b.textContent}`),
})));
const NEUTRAL = ['6e:neutral:6e', '5e:neutral:5e', '4e:neutral:4e', '3e:neutral:3e'];

test('a first start shows the default form and the initial results panel', async () => {
  rmSync(live.server.configPath, { force: true });
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  assert.equal(await page.title(), 'Velmora');
  assert.equal(await page.getAttribute('html', 'lang'), 'fr');
  assert.deepEqual(await getInputs(page), DEFAULT_INPUT);
  assert.deepEqual(await cardFields(page), ['PROF 1', 'PROF 2', 'PROF 3', 'PROF 4'].map((name) => ({
    name, base: '18', hsa: '2', maxNiv: '3', maxCl: '4', levels: NEUTRAL,
  })));
  assert.equal(await page.inputValue('#max-shared-slider'), '0');
  assert.equal(await page.textContent('#max-shared-val'), '0');

  const panel = await page.evaluate(() => ({
    nav: document.getElementById('nav-bar').style.display,
    spinner: document.getElementById('spinner-container').style.display,
    cards: document.querySelectorAll('#cards-grid .result-card').length,
    solveDisabled: document.getElementById('solve-btn').disabled,
  }));
  assert.deepEqual(panel, { nav: 'none', spinner: 'none', cards: 0, solveDisabled: false });
  assert.deepEqual(await statusOf(page), {
    className: 'status-box',
    text: 'Aucun calcul lancé. Configurez les contraintes à gauche puis cliquez sur "Calculer".',
  });
  assert.deepEqual(t.consoleMessages.filter((m) => m.type === 'error'), []);
  await t.close();
});

test('what the form sends: trimmed capitals, blank names skipped, the filled-in limits shown', async () => {
  rmSync(live.server.configPath, { force: true });
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const card = (i) => page.locator('.teacher-card-form').nth(i);

  // A tiny structure, so that the solver answers at once.
  const row = (lvl) => page.locator(`.struct-row[data-level="${lvl}"]`);
  await row('6e').locator('.level-hours').fill('0');
  await row('6e').locator('.classes-count').fill('1');
  await row('5e').locator('.classes-count').fill('0');
  await row('4e').locator('.classes-count').fill('0');
  await row('3e').locator('.classes-count').fill('0');
  await row('3e').locator('.q-checkbox').check();

  await card(0).locator('.t-name').fill('  martin  ');
  for (const cls of ['.t-base', '.t-hsa', '.t-max-niv', '.t-max-classes-lvl']) await card(0).locator(cls).fill('0');
  await card(1).locator('.t-name').fill('   ');
  await card(2).locator('.t-name').fill('Dupont');
  await card(2).locator('.t-base').fill('18');
  for (const cls of ['.t-hsa', '.t-max-niv', '.t-max-classes-lvl']) await card(2).locator(cls).fill('0');
  await card(3).locator('.t-name').fill('dupont');
  const lvlBtn = (lvl) => card(3).locator(`.lvl-state-btn[data-level="${lvl}"]`);
  await lvlBtn('3e').click();
  await lvlBtn('6e').click();
  await lvlBtn('6e').click();
  await lvlBtn('4e').click();
  for (let i = 0; i < 3; i++) await lvlBtn('5e').click();

  await page.locator('#max-shared-slider').fill('2');
  assert.equal(await page.textContent('#max-shared-val'), '2', 'the slider value shows while it moves');
  // A 0 in Niv. max or Cl. max/niv stands for the usual limits: the field shows them once left.
  assert.deepEqual(await Promise.all(['.t-base', '.t-hsa', '.t-max-niv', '.t-max-classes-lvl']
    .map((cls) => card(0).locator(cls).inputValue())), ['0', '0', '3', '4']);

  const sent = page.waitForRequest((req) => req.url().endsWith('/api/solve'));
  await solve(page);
  const req = await sent;
  assert.equal(req.method(), 'POST');
  assert.equal(req.headers()['content-type'], 'application/json');
  const body = req.postDataJSON();
  assert.deepEqual(Object.keys(body), ['structure', 'teachers', 'max_niv', 'max_shared']);
  assert.deepEqual(Object.keys(body.structure), ['6e', '5e', '4e', '3e']);
  assert.deepEqual(Object.keys(body.teachers[0]),
    ['name', 'base', 'hsa_max', 'max_niv', 'max_classes_per_lvl', 'requis', 'evite']);
  assert.deepEqual(body, {
    structure: {
      '6e': { heures_ce: 0, classes: 1, quinzaine: true },
      '5e': { heures_ce: 3.5, classes: 0, quinzaine: false },
      '4e': { heures_ce: 3.5, classes: 0, quinzaine: false },
      '3e': { heures_ce: 3.5, classes: 0, quinzaine: true },
    },
    teachers: [
      { name: 'MARTIN', base: 0, hsa_max: 0, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [] },
      { name: 'DUPONT', base: 18, hsa_max: 0, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [] },
      { name: 'DUPONT', base: 18, hsa_max: 2, max_niv: 3, max_classes_per_lvl: 4, requis: ['4e', '3e'], evite: ['6e'] },
    ],
    max_niv: 3,
    max_shared: 2,
  });
  await t.close();
});

test('level buttons: three states in a cycle, and the state of saved lists', async () => {
  rmSync(live.server.configPath, { force: true });
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const btn = page.locator('.teacher-card-form').first().locator('.lvl-state-btn[data-level="5e"]');
  const seen = [];
  for (let i = 0; i < 4; i++) {
    seen.push(`${await btn.getAttribute('data-state')} ${await btn.textContent()}`);
    await btn.click();
  }
  assert.deepEqual(seen, ['neutral 5e', 'requis ✓ 5e', 'evite ✕ 5e', 'neutral 5e']);

  const odd = await page.evaluate(() => {
    const b = document.querySelector('.lvl-state-btn[data-level="4e"]');
    b.dataset.state = 'bogus';
    toggleLvlState(b);
    return `${b.dataset.state} ${b.textContent}`;
  });
  assert.equal(odd, 'neutral 4e', 'an unknown state goes back to neutral');

  const cases = [
    ['6e', ['6e'], null, 'requis', '✓ 6e'],
    ['5e', null, ['5e'], 'evite', '✕ 5e'],
    ['4e', ['4e'], ['4e'], 'requis', '✓ 4e'],
    ['3e', undefined, undefined, 'neutral', '3e'],
    ['6e', [], ['5e'], 'neutral', '6e'],
  ];
  for (const [lvl, requis, evite, state, text] of cases) {
    const got = await page.evaluate(([l, r, e]) => [getLvlState(l, r, e), getLvlText(l, r, e)],
      [lvl, requis ?? null, evite ?? null]);
    assert.deepEqual(got, [state, text], `${lvl} requis=${JSON.stringify(requis)} evite=${JSON.stringify(evite)}`);
  }
  await t.close();
});

test('addTeacherForm fills a card from current and older call shapes; delete removes it', async () => {
  rmSync(live.server.configPath, { force: true });
  // A short window, so that ten cards overflow the list.
  const t = await openPage(live.browser, live.server, { viewport: { width: 1280, height: 600 } });
  const { page } = t;
  const cases = [
    { args: [], want: { name: '', base: '18', hsa: '2', maxNiv: '3', maxCl: '4', levels: NEUTRAL } },
    { args: ['B', 17, 1, ['6e', '4e']],
      want: { name: 'B', base: '17', hsa: '1', maxNiv: '3', maxCl: '4',
        levels: ['6e:requis:✓ 6e', '5e:neutral:5e', '4e:requis:✓ 4e', '3e:neutral:3e'] } },
    { args: ['C', 16, 0, 2, ['5e'], ['3e']],
      want: { name: 'C', base: '16', hsa: '0', maxNiv: '2', maxCl: '4',
        levels: ['6e:neutral:6e', '5e:requis:✓ 5e', '4e:neutral:4e', '3e:evite:✕ 3e'] } },
    { args: ['D', 16, 0, 2, ['5e']],
      want: { name: 'D', base: '16', hsa: '0', maxNiv: '2', maxCl: '4',
        levels: ['6e:neutral:6e', '5e:requis:✓ 5e', '4e:neutral:4e', '3e:neutral:3e'] } },
    { args: ['E', 15, 3, 1, 6, ['6e'], ['4e', '6e']],
      want: { name: 'E', base: '15', hsa: '3', maxNiv: '1', maxCl: '6',
        levels: ['6e:requis:✓ 6e', '5e:neutral:5e', '4e:evite:✕ 4e', '3e:neutral:3e'] } },
    { args: ['<b>x</b> & "y"'],
      want: { name: '<b>x</b> & "y"', base: '18', hsa: '2', maxNiv: '3', maxCl: '4', levels: NEUTRAL } },
  ];
  for (const { args, want } of cases) {
    await page.evaluate((a) => addTeacherForm(...a), args);
    const cards = await cardFields(page);
    assert.deepEqual(cards.at(-1), want, `addTeacherForm(${JSON.stringify(args).slice(1, -1)})`);
  }
  assert.equal(await page.locator('.teacher-card-form b').count(), 0, 'a name is never markup');

  const list = await page.evaluate(() => {
    const el = document.getElementById('teachers-container');
    return { top: el.scrollTop, client: el.clientHeight, height: el.scrollHeight };
  });
  assert.ok(list.height > list.client, 'a long list overflows');
  assert.ok(Math.abs(list.top + list.client - list.height) <= 1, 'the list is scrolled to its end');

  await page.locator('.teacher-card-form').nth(1).locator('.delete-btn').click();
  const names = (await cardFields(page)).map((c) => c.name);
  assert.deepEqual(names, ['PROF 1', 'PROF 3', 'PROF 4', '', 'B', 'C', 'D', 'E', '<b>x</b> & "y"']);
  await t.close();
});

// Saved files the page may meet; the page must show what each one says, or the defaults.
const savedCases = [
  {
    title: 'slider beyond its bound, levels both required and avoided, unknown levels, missing row',
    file: JSON.stringify({
      structure: {
        '2nde': { heures_ce: 4, classes: 3, quinzaine: false },
        '3e': { heures_ce: 2, classes: 1, quinzaine: true },
        '5e': { heures_ce: 3, classes: 2, quinzaine: false },
        '6e': { heures_ce: 5, classes: 0, quinzaine: false },
      },
      teachers: [
        { name: 'ANNE', base: 15, hsa_max: 1, max_niv: 2, max_classes_per_lvl: 3, requis: ['6e', '2nde', '3e'], evite: ['6e', '4e'] },
        { name: 'BRUNO', max_niv: 0, max_classes_per_lvl: null, requis: null },
        { base: 0, hsa_max: 0 },
      ],
      max_niv: 1,
      max_shared: 7,
    }),
    label: '7',
    slider: '5',
    cards: [
      { name: 'ANNE', base: '15', hsa: '1', maxNiv: '2', maxCl: '3',
        levels: ['6e:requis:✓ 6e', '5e:neutral:5e', '4e:evite:✕ 4e', '3e:requis:✓ 3e'] },
      { name: 'BRUNO', base: '18', hsa: '2', maxNiv: '3', maxCl: '4', levels: NEUTRAL },
      { name: '', base: '0', hsa: '0', maxNiv: '3', maxCl: '4', levels: NEUTRAL },
    ],
    inputs: {
      structure: {
        '6e': { heures_ce: 5, classes: 0, quinzaine: false },
        '5e': { heures_ce: 3, classes: 2, quinzaine: false },
        '4e': { heures_ce: 3.5, classes: 4, quinzaine: false },
        '3e': { heures_ce: 2, classes: 1, quinzaine: true },
      },
      teachers: [
        { name: 'ANNE', base: 15, hsa_max: 1, max_niv: 2, max_classes_per_lvl: 3, requis: ['6e', '3e'], evite: ['4e'] },
        defaultTeacher('BRUNO'),
      ],
      max_niv: 3,
      max_shared: 5,
    },
  },
  {
    title: 'an empty teacher list is ignored whole, structure included',
    file: JSON.stringify({ structure: { '6e': { heures_ce: 9, classes: 1, quinzaine: false } }, teachers: [], max_shared: 3 }),
    inputs: DEFAULT_INPUT,
  },
  { title: 'nothing saved yet', file: '{}', inputs: DEFAULT_INPUT },
  { title: 'the literal null', file: 'null', inputs: DEFAULT_INPUT },
  { title: 'text that is not JSON', file: 'not json {', inputs: DEFAULT_INPUT, logged: true },
  {
    title: 'a failure while applying: what it changed is reset',
    file: JSON.stringify({ structure: { '6e': { heures_ce: 9, classes: 1, quinzaine: false } }, teachers: [{ name: 'X' }, null], max_shared: 3 }),
    inputs: DEFAULT_INPUT,
    logged: true,
  },
  { title: 'a failure status', status: 500, inputs: DEFAULT_INPUT },
];

test('the form is restored from the saved configuration, or shows the defaults', async () => {
  for (const c of savedCases) {
    if (c.file !== undefined) writeFileSync(live.server.configPath, c.file);
    const beforeLoad = c.status
      ? (page) => page.route('**/api/config', (route) => route.fulfill({ status: c.status, body: 'boom' }))
      : undefined;
    const t = await openPage(live.browser, live.server, { beforeLoad });
    const { page } = t;
    assert.deepEqual(await getInputs(page), c.inputs, c.title);
    if (c.cards) assert.deepEqual(await cardFields(page), c.cards, c.title);
    if (c.label) {
      assert.equal(await page.textContent('#max-shared-val'), c.label, c.title);
      assert.equal(await page.inputValue('#max-shared-slider'), c.slider, c.title);
    }
    const logged = t.consoleMessages.filter((m) => m.text.startsWith('Failed to load saved config:'));
    assert.equal(logged.length, c.logged ? 1 : 0, `${c.title}: console message`);
    await t.close();
  }
  rmSync(live.server.configPath, { force: true });
});

test('a solve saves the form as typed, and the next page load restores it', async () => {
  rmSync(live.server.configPath, { force: true });
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const row = (lvl) => page.locator(`.struct-row[data-level="${lvl}"]`);
  await row('6e').locator('.level-hours').fill('4');
  await row('6e').locator('.classes-count').fill('1');
  await row('6e').locator('.q-checkbox').uncheck();
  await row('5e').locator('.classes-count').fill('1');
  await row('5e').locator('.q-checkbox').check();
  await row('4e').locator('.classes-count').fill('0');
  await row('3e').locator('.level-hours').fill('2.5');
  await row('3e').locator('.classes-count').fill('0');
  await page.locator('#max-shared-slider').fill('1');
  const card = (i) => page.locator('.teacher-card-form').nth(i);
  await card(0).locator('.t-name').fill(' martin ');
  await card(0).locator('.t-base').fill('0');
  await card(0).locator('.lvl-state-btn[data-level="6e"]').click();
  await card(1).locator('.t-name').fill('<i>Léa</i> & "co"');
  await card(1).locator('.t-base').fill('0');
  await card(1).locator('.t-max-classes-lvl').fill('2');
  await card(1).locator('.lvl-state-btn[data-level="3e"]').click();
  await card(1).locator('.lvl-state-btn[data-level="3e"]').click();
  await card(2).locator('.delete-btn').click();
  await card(2).locator('.delete-btn').click();
  const sent = await getInputs(page);
  await solve(page);
  assert.ok(existsSync(live.server.configPath), 'config.json written by the solve');
  // The run's own save writes the names in capitals; the form as typed is saved over it.
  await page.waitForFunction(() => document.getElementById('save-state').textContent === 'Enregistré');
  assert.deepEqual(JSON.parse(readFileSync(live.server.configPath, 'utf8')).teachers.map((x) => x.name),
    [' martin ', '<i>Léa</i> & "co"']);

  await page.reload();
  await waitForForm(page);
  assert.deepEqual(await getInputs(page), sent);
  assert.equal(await page.textContent('#max-shared-val'), '1');
  const cards = await cardFields(page);
  assert.deepEqual(cards.map((c) => c.name), [' martin ', '<i>Léa</i> & "co"']);
  assert.deepEqual(cards[1].levels, ['6e:neutral:6e', '5e:neutral:5e', '4e:neutral:4e', '3e:evite:✕ 3e']);
  assert.equal(await page.locator('.teacher-card-form i').count(), 0);
  await t.close();
});
