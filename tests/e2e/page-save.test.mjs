// Nothing typed is lost: the form goes to config.json a moment after each
// change and when the page closes, without any run, and comes back as typed
// after a reload or a restart of Velmora; a failed save says so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { startServer } from './harness.mjs';
import { useServerAndBrowser, openPage, waitForForm, typeInto } from './browser-kit.mjs';

const live = useServerAndBrowser();

const saved = (server) => (existsSync(server.configPath) ? JSON.parse(readFileSync(server.configPath, 'utf8')) : null);
const saveState = (page) => page.locator('#save-state').textContent();
const waitSaved = (page, text = 'Enregistré') => page.waitForFunction(
  (want) => document.getElementById('save-state').textContent === want, text, { timeout: 10000 });

// Everything the form shows, as typed.
const formOf = (page) => page.evaluate(() => ({
  rows: [...document.querySelectorAll('.struct-row')].map((r) =>
    [r.querySelector('.level-hours').value, r.querySelector('.classes-count').value, r.querySelector('.q-checkbox').checked]),
  slider: document.getElementById('max-shared-slider').value,
  cards: [...document.querySelectorAll('.teacher-card-form')].map((c) => [
    ...[...c.querySelectorAll('input')].map((i) => i.value),
    ...[...c.querySelectorAll('.lvl-state-btn')].map((b) => b.dataset.state),
  ]),
}));

// A secretary types a team without ever pressing « Calculer ».
async function typeTeam(page) {
  const card = (i) => page.locator('.teacher-card-form').nth(i);
  await typeInto(page.locator('.struct-row[data-level="5e"] .classes-count'), '6');
  await page.locator('.struct-row[data-level="3e"] .q-checkbox').check();
  await typeInto(card(0).locator('.t-name'), 'Hélène Dupré');
  await typeInto(card(0).locator('.t-base'), '15');
  await card(0).locator('.lvl-state-btn[data-level="6e"]').click();
  await card(1).locator('.lvl-state-btn[data-level="3e"]').click();
  await card(1).locator('.lvl-state-btn[data-level="3e"]').click();
  await card(3).locator('.delete-btn').click();
  await page.click('.add-teacher-btn');
  await page.keyboard.type('André');
  // A card started but not named yet is kept too.
  await page.click('.add-teacher-btn');
  await page.locator('#max-shared-slider').fill('2');
}

test('a team typed without a run comes back after a reload and after a restart', async () => {
  const server = await startServer();
  try {
    const t = await openPage(live.browser, server);
    const { page } = t;
    assert.equal(await saveState(page), '', 'nothing to say before a change');
    await typeTeam(page);
    const typed = await formOf(page);
    assert.equal(typed.cards.length, 5);
    await waitSaved(page);
    assert.deepEqual(saved(server).teachers.map((x) => x.name), ['Hélène Dupré', 'PROF 2', 'PROF 3', 'André', '']);

    await page.reload();
    await waitForForm(page);
    assert.deepEqual(await formOf(page), typed, 'after a reload');
    await t.close();

    // Velmora closed and started again in the same folder.
    await server.stop({ keepDir: true });
    const again = await startServer({ dir: server.dir });
    try {
      const t2 = await openPage(live.browser, again);
      assert.deepEqual(await formOf(t2.page), typed, 'after a restart');
      await t2.close();
    } finally {
      await again.stop();
    }
  } finally {
    await server.stop();
  }
});

test('closing the page within the second still saves what was typed', async () => {
  rmSync(live.server.configPath, { force: true });
  const t = await openPage(live.browser, live.server);
  await typeInto(t.page.locator('.teacher-card-form .t-name').first(), 'MERCIER');
  // Closed at once, as a window shut right after typing: no wait for the
  // second. The tab is closed as a user closes it (its unload handlers run);
  // the browser itself stays up, as it does when one window of several goes.
  await t.page.close({ runBeforeUnload: true });
  const end = Date.now() + 5000;
  while (saved(live.server)?.teachers?.[0]?.name !== 'MERCIER' && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  assert.equal(saved(live.server)?.teachers?.[0]?.name, 'MERCIER');
  await t.context.close();
});

test('a refused value keeps the last one saved, and the state says so; two tabs: the last change wins', async () => {
  rmSync(live.server.configPath, { force: true });
  const a = await openPage(live.browser, live.server);
  const b = await openPage(live.browser, live.server);
  const base = (page) => page.locator('.teacher-card-form .t-base').first();
  await typeInto(base(a.page), '16');
  await waitSaved(a.page);
  await typeInto(base(a.page), '16,5');
  await waitSaved(a.page, 'Enregistré, sauf les champs en rouge');
  assert.equal(saved(live.server).teachers[0].base, 16);

  await typeInto(base(b.page), '12');
  await waitSaved(b.page);
  await b.page.reload();
  await waitForForm(b.page);
  assert.equal(await base(b.page).inputValue(), '12');
  await a.close();
  await b.close();
});

test('a save that fails says so in French, and typing goes on', async () => {
  const server = await startServer();
  const t = await openPage(live.browser, server);
  const { page } = t;
  await server.stop();
  const name = page.locator('.teacher-card-form .t-name').first();
  await typeInto(name, 'LAURENT');
  await page.waitForFunction(() => document.getElementById('save-state').classList.contains('failed'), null, { timeout: 10000 });
  assert.equal(await saveState(page),
    'Non enregistré\u00a0: Velmora ne répond pas. Gardez cette page ouverte et relancez Velmora.');
  assert.equal(await page.getAttribute('#save-state', 'role'), 'alert');
  await name.press('End');
  await page.keyboard.type(' BIS');
  assert.equal(await name.inputValue(), 'LAURENT BIS');
  await t.context.close();
});
