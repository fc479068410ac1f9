// The page with a keyboard alone: a skip link to the results, the focus on
// the status after a run, on the new name after « + Ajouter », on a
// neighbour after ✕, and a visible focus ring on every kind of control.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServerAndBrowser, openPage, setForm, request, level, teacher } from './browser-kit.mjs';

const live = useServerAndBrowser();

const SOLVABLE = request({ '6e': level(4.5, 1, true), '5e': level(3.5, 2) },
  ['ANNE', 'BRUNO', 'CLAIRE', 'DAVID', 'EMMA', 'FRED', 'GAËL'].map((n) => teacher(n, 0, 10)));

const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  const card = el.closest('.teacher-card-form');
  const index = card ? [...card.parentElement.children].indexOf(card) : -1;
  return { id: el.id, cls: el.className, card: index, value: el.value ?? null };
});

test('skip link, and the focus after a run: on the status, a few Tab presses from the results', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, SOLVABLE);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Aller aux résultats');
  assert.ok(await page.evaluate(() => document.activeElement.getBoundingClientRect().top >= 0), 'the link shows when focused');
  await page.keyboard.press('Enter');
  assert.equal((await focused(page)).id, 'status-box');

  // The run started from the keyboard: « Annuler » holds the focus while it runs, then the status.
  await page.focus('#solve-btn');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('spinner-container').style.display === 'flex');
  assert.equal((await focused(page)).id, 'cancel-btn');
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled, null, { timeout: 30000 });
  assert.equal((await focused(page)).id, 'status-box');
  let presses = 0;
  while ((await focused(page)).cls !== 'nav-btn' && presses < 10) {
    await page.keyboard.press('Tab');
    presses++;
  }
  assert.ok(presses <= 2, `the first navigation button is ${presses} Tab presses away`);
  await page.keyboard.press('Tab');
  assert.equal((await focused(page)).id, 'solution-select');

  // A run started while typing in the form leaves the focus where it is.
  await page.focus('.teacher-card-form .t-base');
  await page.evaluate(() => runSolver());
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled, null, { timeout: 30000 });
  assert.equal((await focused(page)).cls, 't-base');
  await t.close();
});

test('the focus after « + Ajouter » and after ✕', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, request({}, [teacher('A', 0, 0), teacher('B', 0, 0), teacher('C', 0, 0)]));
  await page.focus('.add-teacher-btn');
  await page.keyboard.press('Enter');
  assert.deepEqual(await focused(page), { id: (await focused(page)).id, cls: 't-name', card: 3, value: '' });
  await page.keyboard.type('D');

  // Each case: the card whose ✕ is pressed, and the name that gets the focus.
  const cases = [
    { remove: 1, focus: 'C', title: 'a middle card: the next one' },
    { remove: 2, focus: 'C', title: 'the last card: the one before' },
    { remove: 0, focus: 'C', title: 'the first card: the next one' },
    { remove: 0, focus: null, title: 'the only card: the add button' },
  ];
  for (const c of cases) {
    await page.locator('.teacher-card-form').nth(c.remove).locator('.delete-btn').focus();
    await page.keyboard.press('Enter');
    const now = await focused(page);
    if (c.focus === null) assert.equal(now.cls, 'add-teacher-btn', c.title);
    else assert.deepEqual([now.cls, now.value], ['t-name', c.focus], c.title);
  }
  await t.close();
});

// Each kind of control, focused from the keyboard, shows a ring.
const controls = [
  '#solve-btn', '.teacher-card-form .t-name', '.teacher-card-form .t-base', '.lvl-state-btn', '.delete-btn',
  '.add-teacher-btn', '.q-checkbox', '#max-shared-slider', '.nav-btn', '#solution-select', '#sort-select',
  '.export-btn', '.print-btn', '#cards-grid', '.guide-link',
];

test('every kind of control shows a focus ring', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, SOLVABLE);
  await page.click('#solve-btn');
  await page.waitForFunction(() => document.getElementById('nav-bar').style.display === 'flex', null, { timeout: 30000 });
  await page.keyboard.press('Tab');
  const rings = {};
  for (const selector of controls) {
    await page.locator(selector).first().focus();
    rings[selector] = await page.locator(selector).first().evaluate((el) => {
      const style = getComputedStyle(el);
      return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
    });
  }
  assert.deepEqual(rings, Object.fromEntries(controls.map((s) => [s, true])));
  await t.close();
});
