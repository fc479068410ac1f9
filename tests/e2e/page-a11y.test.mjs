// The page with a screen reader: axe-core finds nothing in any state of the
// page or in the guide; the status is a polite live region, the waiting
// indicator is busy; level buttons, fortnightly boxes and each teacher's
// fields are named with what they are and whose they are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AxeBuilder } from '@axe-core/playwright';
import {
  useServerAndBrowser, openPage, setForm, solve, request, level, teacher, typeInto,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// Every rule axe-core runs by default, WCAG 2.1 AA included.
async function violations(page) {
  const result = await new AxeBuilder({ page }).analyze();
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const SOLVABLE = request({ '6e': level(4.5, 1, true), '5e': level(3.5, 1) }, [teacher('HÉLÈNE DUPRÉ', 0, 10), teacher('ANDRÉ', 0, 10)]);
const NO_SOLUTION = request({ '6e': level(4.5, 4, true), '5e': level(3.5, 4) }, [teacher('HÉLÈNE DUPRÉ', 18, 2), teacher('ANDRÉ', 18, 2)]);

// Each state of the page: how to reach it from a fresh page.
const states = [
  { name: 'empty', reach: async () => {} },
  { name: 'results', reach: async (page) => { await setForm(page, SOLVABLE); await solve(page); } },
  { name: 'no solution with « Pourquoi ? »', reach: async (page) => {
    await setForm(page, NO_SOLUTION);
    await solve(page);
    await page.waitForSelector('#diagnosis-box .diagnosis-note', { timeout: 30000 });
  } },
  { name: 'refused field', reach: async (page) => {
    await typeInto(page.locator('.teacher-card-form .t-base').first(), '18,5');
    await page.click('#solve-btn');
  } },
  { name: 'error', reach: async (page) => {
    await page.route('**/api/solve', (route) => route.fulfill({ status: 500, body: 'x' }));
    await setForm(page, SOLVABLE);
    await solve(page);
  } },
  { name: 'running', reach: async (page) => {
    await page.route('**/api/solve', () => {});
    await setForm(page, SOLVABLE);
    await page.click('#solve-btn');
    await page.waitForFunction(() => document.getElementById('run-elapsed').textContent !== '', null, { timeout: 10000 });
  } },
];

test('axe-core: no violation in any state of the page, nor in the guide', async () => {
  const found = {};
  for (const state of states) {
    const t = await openPage(live.browser, live.server);
    await state.reach(t.page);
    found[state.name] = await violations(t.page);
    await t.page.unroute('**/api/solve');
    await t.close();
  }
  const t = await openPage(live.browser, live.server);
  await t.page.goto(live.server.url + '/guide');
  found.guide = await violations(t.page);
  await t.context.close();
  assert.deepEqual(found, Object.fromEntries(Object.keys(found).map((k) => [k, []])));
});

test('what a screen reader is told: live status, busy indicator, named buttons and fields', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, request({}, [teacher('HÉLÈNE DUPRÉ', 18, 2, { requis: ['6e'], evite: ['3e'] }), teacher('ANDRÉ', 0, 10)]));
  const status = await page.$eval('#status-box', (el) => [el.getAttribute('role'), el.getAttribute('aria-live')]);
  assert.deepEqual(status, ['status', 'polite']);
  assert.equal(await page.getAttribute('#spinner-container', 'aria-busy'), 'true');

  const named = (selector) => page.$$eval(selector, (els) => els.map((el) => el.getAttribute('aria-label')));
  assert.deepEqual(await named('.teacher-card-form:nth-child(1) .lvl-state-btn'),
    ['6e\u00a0: requis', '5e\u00a0: neutre', '4e\u00a0: neutre', '3e\u00a0: évité']);
  assert.deepEqual(await named('.q-checkbox'), ['Heure en quinzaine en 6e', 'Heure en quinzaine en 5e',
    'Heure en quinzaine en 4e', 'Heure en quinzaine en 3e']);
  assert.deepEqual(await named('.teacher-card-form:nth-child(1) input[type="number"]'),
    ['Base de HÉLÈNE DUPRÉ', 'HSA max de HÉLÈNE DUPRÉ', 'Niv. max de HÉLÈNE DUPRÉ', 'Cl. max/niv de HÉLÈNE DUPRÉ']);
  assert.deepEqual(await named('.teacher-card-form:nth-child(2) input[type="number"]'),
    ["Base d'ANDRÉ", "HSA max d'ANDRÉ", "Niv. max d'ANDRÉ", "Cl. max/niv d'ANDRÉ"]);
  assert.deepEqual(await named('.teacher-card-form:nth-child(2) .levels-buttons, .teacher-card-form:nth-child(2) .delete-btn'),
    ['Supprimer ANDRÉ', "Niveaux d'ANDRÉ"]);

  // A click changes the state and what is said of it; a new name renames the fields.
  await page.click('.teacher-card-form:nth-child(2) .lvl-state-btn[data-level="5e"]');
  assert.equal((await named('.teacher-card-form:nth-child(2) .lvl-state-btn'))[1], '5e\u00a0: requis');
  await typeInto(page.locator('.teacher-card-form:nth-child(2) .t-name'), 'Mercier');
  assert.equal((await named('.teacher-card-form:nth-child(2) .t-base'))[0], 'Base de MERCIER');

  // The accessibility tree as Chromium builds it: the names reach it.
  const snapshot = await page.locator('.teacher-card-form').first().ariaSnapshot();
  assert.match(snapshot, /spinbutton "Base de HÉLÈNE DUPRÉ"/);
  assert.match(snapshot, /button "6e.: requis"/);
  await t.close();
});
