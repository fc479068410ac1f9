// The run under way and its ends: the elapsed seconds from 3 s on, the
// « Annuler » button that puts the panel back as it was, and the line that
// tells the user Velmora has stopped, shown only when the server was out of reach.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './harness.mjs';
import {
  useServerAndBrowser, openPage, setForm, solve, statusOf, cardsOf, request, level, teacher,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// Two allocations: the 6e class or the 5e class for A.
const TWO = request({ '6e': level(4.5, 1, true), '5e': level(4.5, 1, true), '3e': level(3.5, 1) },
  [teacher('A', 5, 0), teacher('B', 0, 10)]);

// Holds every solve request in the browser until released, so that a run
// lasts as long as the test needs whatever the solver's speed.
async function holdSolves(page) {
  const held = [];
  await page.route('**/api/solve', (route) => { held.push(route); });
  return {
    held,
    async release() {
      await page.unroute('**/api/solve');
      // An aborted request can no longer be continued; that is expected.
      for (const route of held.splice(0)) await route.continue().catch(() => {});
    },
  };
}

// What the results panel shows, for comparing before and after a cancel.
const panelOf = async (page) => ({
  status: await statusOf(page),
  displays: await page.evaluate(() => ['status-box', 'nav-bar', 'solution-summary', 'spinner-container']
    .map((id) => document.getElementById(id).style.display)),
  select: await page.$$eval('#solution-select option', (os) => os.map((o) => `${o.value}:${o.selected}`)),
  summary: await page.locator('#solution-summary').textContent(),
  cards: await cardsOf(page),
  solveDisabled: await page.isDisabled('#solve-btn'),
});

const CANCELLED_FIRST = { className: 'status-box', text: 'Calcul annulé. Modifiez les contraintes ou relancez le calcul.' };
const CANCELLED_NOTE = 'Calcul annulé\u00a0: les configurations affichées sont celles du calcul précédent.';

test('a long run shows the seconds from 3 s on; Annuler puts the panel back and says so', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;

  // From the initial panel.
  const initial = await panelOf(page);
  const hold = await holdSolves(page);
  await setForm(page, TWO);
  await page.click('#solve-btn');
  await page.waitForFunction(() => document.getElementById('spinner-container').style.display === 'flex');
  assert.equal(await page.isVisible('#cancel-btn'), true);
  await page.click('#cancel-btn');
  assert.deepEqual(await panelOf(page), { ...initial, status: CANCELLED_FIRST, displays: ['block', ...initial.displays.slice(1)] });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'status-box', 'the focus is on the status');
  await hold.release();

  // From solutions on show, the second one selected, after more than three seconds.
  await solve(page);
  await page.selectOption('#solution-select', '1');
  const before = await panelOf(page);
  const hold2 = await holdSolves(page);
  await setForm(page, request({ '6e': level(4.5, 1, true) }, [teacher('A', 30, 0)]));
  await page.click('#solve-btn');
  const elapsed = () => page.locator('#run-elapsed').textContent();
  assert.equal(await elapsed(), '');
  await page.waitForFunction(() => document.getElementById('run-elapsed').textContent !== '', null, { timeout: 10000 });
  assert.equal(await elapsed(), 'Calcul en cours… 3 s');
  assert.equal(await page.isDisabled('#solve-btn'), true);
  await page.click('#cancel-btn');
  const cancelled = { ...before, status: { ...before.status, text: before.status.text + CANCELLED_NOTE } };
  assert.deepEqual(await panelOf(page), cancelled);
  assert.equal(await elapsed(), '');

  // The held request now answers: nothing changes, and no error shows.
  await hold2.release();
  await page.waitForTimeout(300);
  assert.deepEqual(await panelOf(page), cancelled);
  assert.deepEqual(t.dialogs, []);

  // A run that ends normally still keeps the indicator a second and shows its answer.
  await page.evaluate(() => { window.startedAt = performance.now(); });
  await solve(page);
  assert.ok(await page.evaluate(() => performance.now() - window.startedAt) >= 990);
  assert.equal((await statusOf(page)).className, 'status-box error');
  await t.close();
});

// Each case: how the request fails, the text of the status box, and whether
// the line about a stopped Velmora follows it.
const failures = [
  { title: 'a failure status', fulfill: { status: 400, contentType: 'text/plain', body: 'Bad request: x\n' },
    text: '❌ Une erreur est survenue : Erreur de communication avec le serveur.', hint: false },
  { title: 'a body that is not JSON', fulfill: { status: 200, contentType: 'application/json', body: 'not json' },
    text: '❌ Une erreur est survenue : la réponse du serveur est illisible.', hint: false },
];
const HINT = "Velmora ne répond plus\u00a0: sa fenêtre de console a sans doute été fermée. Relancez Velmora\u202f; une nouvelle page s'ouvrira avec le formulaire tel qu'il a été enregistré.";
const hintOf = (page) => page.$$eval('#status-box .status-hint', (els) => els.map((el) => el.textContent));

test('the stopped-server line shows when the server cannot be reached, and only then', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, TWO);
  for (const c of failures) {
    await page.route('**/api/solve', (route) => route.fulfill(c.fulfill));
    await solve(page);
    const status = await statusOf(page);
    assert.equal(status.className, 'status-box error', c.title);
    if (c.text) assert.equal(status.text, c.text, c.title);
    assert.deepEqual(await hintOf(page), [], c.title);
    await page.unroute('**/api/solve');
  }
  await t.close();

  // The real thing: the server's process ends while the page stays open.
  const server = await startServer();
  const t2 = await openPage(live.browser, server);
  await setForm(t2.page, TWO);
  await solve(t2.page);
  assert.equal((await statusOf(t2.page)).className, 'status-box success');
  await server.stop();
  await solve(t2.page);
  const status = await statusOf(t2.page);
  assert.equal(status.className, 'status-box error');
  // No English message of the browser ("Failed to fetch") reaches the user.
  assert.equal(status.text, '❌ Une erreur est survenue : le serveur Velmora ne répond pas.' + HINT);
  assert.deepEqual(await hintOf(t2.page), [HINT]);
  assert.equal(await t2.page.isVisible('#nav-bar'), false);

  // The next run that reaches a server leaves the line behind.
  await t2.page.route('**/api/solve', (route) => route.fulfill({ status: 400, body: 'x' }));
  await solve(t2.page);
  assert.deepEqual(await hintOf(t2.page), []);
  await t2.close();
});
