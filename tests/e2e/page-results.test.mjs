// The solve run and the results view in the browser, against the real server
// and its solver: the alert, the waiting indicator, each status, navigation,
// and what the result cards show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  useServerAndBrowser, openPage, setForm, solve, statusOf, cardsOf, request, level, teacher,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// A must hold exactly 5 h: the 6e class or the 5e class; B takes the rest.
const TWO = request({ '6e': level(4.5, 1, true), '5e': level(4.5, 1, true), '3e': level(3.5, 1) },
  [teacher('A', 5, 0), teacher('B', 0, 10)]);
// Two classes, two free teachers: four allocations.
const FOUR = request({ '6e': level(4.5, 1, true), '5e': level(3.5, 1) },
  [teacher('A', 0, 10), teacher('B', 0, 10)]);
// Three 6e and three 5e classes among four free teachers: far more than 50.
const MANY = request({ '6e': level(4.5, 3), '5e': level(3.5, 3) },
  ['P1', 'P2', 'P3', 'P4'].map((name) => teacher(name, 0, 10)));
// 30 h of service and one class of 5 h.
const NONE = request({ '6e': level(4.5, 1, true) }, [teacher('A', 30, 0)]);

const display = (page, id) => page.evaluate((i) => document.getElementById(i).style.display, id);
const options = (page) => page.$$eval('#solution-select option', (opts) => opts.map((o) => `${o.value}:${o.textContent}`));

test('without a named teacher the run is refused with an alert', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const solveRequests = [];
  page.on('request', (req) => { if (req.url().includes('/api/solve')) solveRequests.push(req.url()); });
  const names = page.locator('.t-name');
  for (let i = 0; i < await names.count(); i++) await names.nth(i).fill('   ');
  const before = await statusOf(page);
  await page.click('#solve-btn');
  assert.deepEqual(t.dialogs, ['Erreur: Veuillez ajouter au moins un enseignant.']);
  assert.deepEqual(solveRequests, []);
  assert.deepEqual(await statusOf(page), before);
  assert.equal(await display(page, 'spinner-container'), 'none');
  assert.equal(await page.isDisabled('#solve-btn'), false);
  await t.close();
});

test('a run: waiting state for at least a second, then success, warning, no solution, server error', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;

  // Success, timed inside the page: from just before the click to the status showing.
  await setForm(page, TWO);
  const running = await page.evaluate(() => {
    const box = document.getElementById('status-box');
    window.shownAfter = null;
    const clickedAt = performance.now();
    new MutationObserver((_, observer) => {
      if (box.style.display === 'block') { window.shownAfter = performance.now() - clickedAt; observer.disconnect(); }
    }).observe(box, { attributes: true });
    document.getElementById('solve-btn').click();
    return {
      disabled: document.getElementById('solve-btn').disabled,
      spinner: document.getElementById('spinner-container').style.display,
      status: box.style.display,
      nav: document.getElementById('nav-bar').style.display,
      cards: document.getElementById('cards-grid').childElementCount,
    };
  });
  assert.deepEqual(running, { disabled: true, spinner: 'flex', status: 'none', nav: 'none', cards: 0 });
  await page.waitForFunction(() => window.shownAfter !== null, null, { timeout: 30000 });
  const shownAfter = await page.evaluate(() => window.shownAfter);
  // The server answers this in milliseconds; the indicator must stay up one second.
  assert.ok(shownAfter >= 990, `status shown after ${shownAfter} ms`);
  assert.deepEqual(await statusOf(page), {
    className: 'status-box success', text: '✔️ 2 configuration(s) optimisée(s) trouvée(s).',
  });
  assert.equal(await display(page, 'nav-bar'), 'flex');
  assert.equal(await display(page, 'spinner-container'), 'none');
  assert.deepEqual(await options(page), ['0:Config 1 / 2', '1:Config 2 / 2']);
  assert.equal(await page.inputValue('#solution-select'), '0');
  assert.equal((await cardsOf(page)).length, 2);

  await setForm(page, MANY);
  await solve(page);
  // The total is asked beside the page once the 50 are shown, and ends the status.
  await page.waitForSelector('#status-box .status-total', { timeout: 30000 });
  assert.deepEqual(await statusOf(page), {
    className: 'status-box warning',
    text: '⚠️ Trop de configurations possibles (plus de 50). Voici les 50 premières propositions. Veuillez ajouter des contraintes. 88 configurations au total.',
  });
  assert.equal(await display(page, 'nav-bar'), 'flex');
  const many = await options(page);
  assert.equal(many.length, 50);
  assert.deepEqual([many[0], many[49]], ['0:Config 1 / 50', '49:Config 50 / 50']);
  assert.equal((await cardsOf(page)).length, 4);

  await setForm(page, NONE);
  await solve(page);
  assert.deepEqual(await statusOf(page), {
    className: 'status-box error',
    text: "❌ Aucune configuration mathématiquement possible. Essayez d'alléger vos contraintes (ajoutez des HSA ou décochez des niveaux requis).",
  });
  assert.equal(await display(page, 'nav-bar'), 'none');
  assert.deepEqual(await cardsOf(page), []);

  await setForm(page, TWO);
  await solve(page);
  await page.route('**/api/solve', (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Bad request: x\n' }));
  await solve(page);
  assert.deepEqual(await statusOf(page), {
    className: 'status-box error',
    text: '❌ Une erreur est survenue : Erreur de communication avec le serveur.',
  });
  assert.equal(await display(page, 'nav-bar'), 'none');
  assert.equal(await display(page, 'spinner-container'), 'none');
  assert.deepEqual(await cardsOf(page), []);
  assert.equal(await page.isDisabled('#solve-btn'), false);
  await t.close();
});

test('navigation wraps around both ways and follows the drop-down list', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, FOUR);
  await solve(page);
  assert.equal((await options(page)).length, 4);

  // What each solution shows, reached through the drop-down list.
  const shown = [];
  for (const idx of ['0', '1', '2', '3']) {
    await page.selectOption('#solution-select', idx);
    shown.push(JSON.stringify(await cardsOf(page)));
  }
  assert.equal(new Set(shown).size, 4, 'four different solutions');

  const prev = () => page.click('text=◀ Précédent');
  const next = () => page.click('text=Suivant ▶');
  const steps = [[prev, 2], [next, 3], [next, 0], [prev, 3], [prev, 2], [prev, 1], [prev, 0], [prev, 3]];
  for (const [step, want] of steps) {
    await step();
    assert.equal(await page.inputValue('#solution-select'), String(want));
    assert.equal(JSON.stringify(await cardsOf(page)), shown[want], `solution ${want + 1} on show`);
  }
  await t.close();
});

// Loads measured against base + HSA max; the bar turns at above 80 % and above 95 %.
const loadCases = [
  {
    title: 'exactly 95 %',
    req: request({ '6e': level(9.5, 2) }, [teacher('T', 18, 2)]),
    card: { title: '👤 T', load: 'Charge : 19 h / 20 h max', fill: 'progress-bar-fill normal', width: '95%',
      meta: 'Niveaux : 6E', lines: ['•2 classes de 6e (classe entière)'] },
  },
  {
    title: '19.5 h of 20 h',
    req: request({ '6e': level(4.5, 3, true), '5e': level(4.5, 1) }, [teacher('T', 18, 2)]),
    card: { title: '👤 T', load: 'Charge : 19.5 h / 20 h max', fill: 'progress-bar-fill high', width: '97.5%',
      meta: 'Niveaux : 6E, 5E',
      lines: ['•3 classes de 6e (classe entière + AB en quinzaine)', '•1 classe de 5e (classe entière)'] },
  },
  {
    title: 'between the two thresholds',
    req: request({ '3e': level(3.5, 3) }, [teacher('T', 10, 2)]),
    card: { title: '👤 T', load: 'Charge : 10.5 h / 12 h max', fill: 'progress-bar-fill normal', width: '87.5%',
      meta: 'Niveaux : 3E', lines: ['•3 classes de 3e (classe entière)'] },
  },
  {
    title: 'exactly 80 %',
    req: request({ '6e': level(4, 1) }, [teacher('T', 4, 1)]),
    card: { title: '👤 T', load: 'Charge : 4 h / 5 h max', fill: 'progress-bar-fill light', width: '80%',
      meta: 'Niveaux : 6E', lines: ['•1 classe de 6e (classe entière)'] },
  },
  {
    title: 'nothing to teach, no service',
    req: request({}, [teacher('T', 0, 0)]),
    card: { title: '👤 T', load: 'Charge : 0 h / 0 h max', fill: 'progress-bar-fill light', width: '0%',
      meta: 'Niveaux : Aucun', lines: ['Aucun service affecté'] },
  },
];

test('a card shows the load bar, its caption, the levels and the detail lines', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  for (const c of loadCases) {
    await setForm(page, c.req);
    await solve(page);
    assert.deepEqual(await cardsOf(page), [c.card], c.title);
  }
  assert.ok(await page.$eval('.class-item.empty', (el) => getComputedStyle(el).fontStyle === 'italic'));

  // One solution: both buttons show it again.
  await setForm(page, loadCases[1].req);
  await solve(page);
  await page.click('text=Suivant ▶');
  await page.click('text=◀ Précédent');
  assert.equal(await page.inputValue('#solution-select'), '0');
  assert.deepEqual(await cardsOf(page), [loadCases[1].card]);

  // The form as it is now is the measure, at the next rendering only.
  const card = page.locator('.teacher-card-form').first();
  await card.locator('.t-base').fill('10');
  assert.equal((await cardsOf(page))[0].load, 'Charge : 19.5 h / 20 h max');
  await page.click('text=Suivant ▶');
  const over = (await cardsOf(page))[0];
  assert.deepEqual([over.load, over.fill, over.width], ['Charge : 19.5 h / 12 h max', 'progress-bar-fill high', '100%']);
  await card.locator('.t-base').fill('18');
  await card.locator('.t-hsa').fill('3');
  await card.locator('.t-name').fill('Someone else');
  await page.click('text=◀ Précédent');
  assert.equal((await cardsOf(page))[0].load, 'Charge : 19.5 h / 20 h max', 'an unknown name is measured against 18 + 2');
  await card.locator('.t-name').fill(' t ');
  await page.click('text=◀ Précédent');
  assert.equal((await cardsOf(page))[0].load, 'Charge : 19.5 h / 21 h max');
  await card.locator('.delete-btn').click();
  await page.click('text=◀ Précédent');
  assert.equal((await cardsOf(page))[0].load, 'Charge : 19.5 h / 20 h max');
  await t.close();
});

test('names are shown as text, and whole-number names come first', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  const names = ['zoé', '<img src=x onerror=alert(1)>', '007', '10', '9'];
  await setForm(page, request({ '6e': level(4.5, 1, true) }, names.map((n) => teacher(n, 0, 10))));
  await solve(page);
  const titles = (await cardsOf(page)).map((c) => c.title);
  assert.deepEqual(titles, ['👤 9', '👤 10', '👤 007', '👤 <IMG SRC=X ONERROR=ALERT(1)>', '👤 ZOÉ']);
  assert.equal(await page.locator('#cards-grid img').count(), 0);
  assert.deepEqual(t.dialogs, []);
  await t.close();
});
