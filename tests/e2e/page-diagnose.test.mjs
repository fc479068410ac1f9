// The "Pourquoi ?" section in the browser, against the real server: after a
// run without solution it explains the page's default request and proposes
// changes; "Appliquer" changes the form and solves again; the section goes
// at the next run; names with markup stay text; a solved run never asks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  useServerAndBrowser, openPage, setForm, solve, statusOf, request, level, teacher,
} from './browser-kit.mjs';

const live = useServerAndBrowser();
const NO_SOLUTION_TEXT = "❌ Aucune configuration mathématiquement possible. Essayez d'alléger vos contraintes (ajoutez des HSA ou décochez des niveaux requis).";

// Waits until the diagnosis has answered, and reads the section.
async function diagnosisOf(page) {
  await page.waitForFunction(() => {
    const box = document.getElementById('diagnosis-box');
    return box.style.display !== 'none' && box.querySelector('.diagnosis-waiting') === null;
  }, null, { timeout: 30000 });
  return page.evaluate(() => {
    const box = document.getElementById('diagnosis-box');
    return {
      title: box.querySelector('h3').textContent,
      causes: [...box.querySelectorAll('.diagnosis-causes li')].map((li) => li.textContent),
      changes: [...box.querySelectorAll('.diagnosis-change')].map((li) => ({
        text: li.querySelector('.diagnosis-change-text').textContent,
        count: li.querySelector('.diagnosis-change-count').textContent,
      })),
      text: box.textContent,
    };
  });
}

const shown = (page) => page.evaluate(() => document.getElementById('diagnosis-box').style.display);

test('default form: Calculer, the balance sentence, Appliquer, a success', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  // A fresh page: the default form (the server's folder has no config.json yet).
  await page.evaluate(() => loadDefaultConfig());
  const diagnoseCalls = [];
  page.on('request', (req) => { if (req.url().endsWith('/api/diagnose')) diagnoseCalls.push(req.postData()); });

  await solve(page);
  assert.deepEqual(await statusOf(page), { className: 'status-box error', text: NO_SOLUTION_TEXT });
  const diagnosis = await diagnosisOf(page);
  assert.equal(diagnosis.title, 'Pourquoi ?');
  assert.deepEqual(diagnosis.causes, ["Les services de base demandent 72 h, mais les classes n'en offrent que 62 h."]);
  assert.ok(diagnosis.changes.length >= 1);
  assert.match(diagnosis.changes[0].text, /^Baisser le service de base de PROF 1 de 18 h à \d+ h$/);
  assert.match(diagnosis.changes[0].count, /^(plus de 50|\d+) configurations?$/);
  // The status box keeps its text while the section is on show.
  assert.deepEqual(await statusOf(page), { className: 'status-box error', text: NO_SOLUTION_TEXT });
  assert.equal(diagnoseCalls.length, 1);
  assert.deepEqual(JSON.parse(diagnoseCalls[0]), await page.evaluate(() => getInputs()));

  const newBase = Number(diagnosis.changes[0].text.match(/à (\d+) h$/)[1]);
  await page.click('.diagnosis-change .apply-change-btn');
  assert.equal(await shown(page), 'none', 'the section goes at the next run');
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled
    && document.getElementById('status-box').style.display === 'block', null, { timeout: 30000 });
  assert.equal(await page.inputValue('.teacher-card-form:nth-child(1) .t-base'), String(newBase));
  const status = await statusOf(page);
  assert.ok(['status-box success', 'status-box warning'].includes(status.className), status.text);
  assert.equal(await shown(page), 'none');
  assert.equal(diagnoseCalls.length, 1, 'a run with solutions asks for no diagnosis');
  await t.close();
});

test('a dropped level, a blank card skipped, markup shown as text', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  // "<b>A</b>" must have the 4e and the 3e but may hold one level only; the
  // blank card is not sent, so the change's teacher index 0 is the second card.
  await setForm(page, request({ '4e': level(3, 2), '3e': level(3, 2) }, [
    teacher('', 0, 6),
    teacher('<b>A</b>', 6, 0, { max_niv: 1, requis: ['4e', '3e'] }),
    teacher('B', 6, 0),
  ]));
  await solve(page);
  const diagnosis = await diagnosisOf(page);
  assert.deepEqual(diagnosis.causes, ['<B>A</B> : 2 niveaux requis (3e, 4e), mais 1 niveau au plus.']);
  assert.equal(await page.locator('#diagnosis-box b').count(), 0);
  const texts = diagnosis.changes.map((c) => c.text);
  assert.ok(texts.includes('Ne plus exiger le niveau 3e pour <B>A</B>'), texts.join(' | '));
  const index = texts.indexOf('Ne plus exiger le niveau 3e pour <B>A</B>');
  await page.locator('.apply-change-btn').nth(index).click();
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled
    && document.getElementById('status-box').style.display === 'block', null, { timeout: 30000 });
  const states = await page.$$eval('.teacher-card-form:nth-child(2) .lvl-state-btn',
    (btns) => btns.map((b) => `${b.dataset.level}:${b.dataset.state}`));
  assert.deepEqual(states, ['6e:neutral', '5e:neutral', '4e:requis', '3e:neutral']);
  assert.equal((await statusOf(page)).className, 'status-box success');
  await t.close();
});

test('a diagnosis that fails says so, and the status stays', async () => {
  const t = await openPage(live.browser, live.server, {
    beforeLoad: (page) => page.route('**/api/diagnose', (route) => route.fulfill({ status: 500, body: 'no' })),
  });
  const { page } = t;
  await setForm(page, request({ '6e': level(4.5, 1, true) }, [teacher('A', 30, 0)]));
  await solve(page);
  await page.waitForFunction(() => document.getElementById('diagnosis-box').textContent.includes('pas pu'));
  assert.deepEqual(await statusOf(page), { className: 'status-box error', text: NO_SOLUTION_TEXT });
  await t.close();
});
