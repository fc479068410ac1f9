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
  assert.match(diagnosis.changes[0].text, /^PROF 1\u00a0: \d+ h ici, complément de service de \d+ h ailleurs$/);
  assert.match(diagnosis.changes[0].count, /^(plus de 50|\d+) configurations?$/);
  // The status box keeps its text while the section is on show.
  assert.deepEqual(await statusOf(page), { className: 'status-box error', text: NO_SOLUTION_TEXT });
  assert.equal(diagnoseCalls.length, 1);
  assert.deepEqual(JSON.parse(diagnoseCalls[0]), await page.evaluate(() => getInputs()));

  const newBase = Number(diagnosis.changes[0].text.match(/: (\d+) h ici/)[1]);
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
  assert.deepEqual(diagnosis.causes, ['<B>A</B>\u00a0: 2 niveaux sont requis (4e, 3e), mais au plus 1 niveau est permis.']);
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

test('« Appliquer » shows what it changed; a form changed since the run makes the section out of date', async () => {
  const t = await openPage(live.browser, live.server, { viewport: { width: 1366, height: 698 } });
  const { page } = t;
  // Ten teachers; only the last, out of view, cannot have both levels it requires.
  await setForm(page, request({ '4e': level(3, 2), '3e': level(3, 2) },
    Array.from({ length: 10 }, (_, i) => teacher(`PROF ${i + 1}`, 0, 10,
      i === 9 ? { max_niv: 1, requis: ['4e', '3e'] } : {}))));
  await solve(page);
  await diagnosisOf(page);

  // Any change to the form: the section says it is out of date and its buttons stop.
  await page.locator('.teacher-card-form').nth(9).locator('.lvl-state-btn[data-level="6e"]').click();
  const stale = await page.evaluate(() => ({
    note: document.querySelector('#diagnosis-box .diagnosis-stale')?.textContent,
    enabled: [...document.querySelectorAll('.apply-change-btn')].filter((b) => !b.disabled).length,
  }));
  assert.deepEqual(stale, {
    note: "Le formulaire a changé depuis ce calcul\u00a0: ce diagnostic n'est plus à jour. Relancez le calcul pour en obtenir un nouveau.",
    enabled: 0,
  });
  await page.locator('.teacher-card-form').nth(9).locator('.lvl-state-btn[data-level="6e"]').click();
  await page.locator('.teacher-card-form').nth(9).locator('.lvl-state-btn[data-level="6e"]').click();

  // A fresh run, a fresh section: « Appliquer » on a change of the last teacher.
  await solve(page);
  const diagnosis = await diagnosisOf(page);
  const index = diagnosis.changes.findIndex((c) => /PROF 10\b/.test(c.text));
  assert.ok(index >= 0, diagnosis.changes.map((c) => c.text).join(' | '));
  await page.evaluate(() => { document.getElementById('teachers-container').scrollTop = 0; });
  await page.locator('.apply-change-btn').nth(index).click();
  const changed = await page.evaluate(() => {
    const el = document.activeElement;
    const list = document.getElementById('teachers-container').getBoundingClientRect();
    const box = el.getBoundingClientRect();
    return {
      card: [...document.querySelectorAll('.teacher-card-form')].indexOf(el.closest('.teacher-card-form')),
      lit: el.classList.contains('just-changed'),
      inView: box.top >= list.top - 1 && box.bottom <= list.bottom + 1,
    };
  });
  assert.deepEqual(changed, { card: 9, lit: true, inView: true });
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled
    && document.getElementById('status-box').style.display === 'block', null, { timeout: 30000 });
  const note = await page.$eval('#status-box .status-note', (el) => el.textContent);
  assert.equal(note, `Changement appliqué\u00a0: «\u00a0${diagnosis.changes[index].text}\u00a0».`);
  assert.equal(await page.evaluate(() => document.activeElement.closest('.teacher-card-form') !== null), true,
    'the focus stays on the changed field after the run');
  await page.waitForFunction(() => document.querySelectorAll('.just-changed').length === 0, null, { timeout: 5000 });
  await t.close();
});

// Records the diagnosis answers the page receives.
function recordDiagnoses(page) {
  const answers = [];
  page.on('response', async (res) => {
    if (new URL(res.url()).pathname === '/api/diagnose') answers.push(await res.json());
  });
  return answers;
}

test('a pair is one suggestion whose « Appliquer » sets both fields', async () => {
  const tp = await openPage(live.browser, live.server);
  const { page } = tp;
  const answers = recordDiagnoses(page);
  // No single change is enough: ANNE requires a level without classes, and
  // the bases ask 15 h of 12 h.
  await setForm(page, request({ '5e': level(3, 4) }, [
    teacher('ANNE', 6, 0, { requis: ['3e'] }),
    teacher('ÉLISE', 9, 0),
  ]));
  await solve(page);
  const diagnosis = await diagnosisOf(page);
  const [answer] = answers;
  assert.deepEqual(answer.changes, []);
  assert.ok(answer.pairs.length >= 1);
  const pairs = diagnosis.changes.filter((c) => c.text.startsWith('Deux changements ensemble'));
  assert.deepEqual(pairs.map((c) => c.text), answer.pairs.map((p) => p.text));
  assert.equal(await page.locator('.diagnosis-pair .apply-change-btn').count(), answer.pairs.length, 'one button a pair');

  await page.locator('.diagnosis-pair .apply-change-btn').first().click();
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled
    && document.getElementById('status-box').style.display === 'block', null, { timeout: 30000 });
  const fieldOf = { base: '.t-base', hsa_max: '.t-hsa', max_niv: '.t-max-niv', max_classes_per_lvl: '.t-max-classes-lvl' };
  for (const change of answer.pairs[0].changes) {
    const card = page.locator('.teacher-card-form').nth(change.teacher);
    if (change.field === 'requis' || change.field === 'evite') {
      const kept = await card.locator(`.lvl-state-btn[data-state="${change.field}"]`).evaluateAll((bs) => bs.map((b) => b.dataset.level));
      assert.deepEqual(kept, change.value, change.text);
    } else if (fieldOf[change.field]) {
      assert.equal(await card.locator(fieldOf[change.field]).inputValue(), String(change.value), change.text);
    }
  }
  assert.notEqual((await statusOf(page)).className, 'status-box error', 'the pair works');
  await tp.close();
});

test('« Retirer » removes the teacher\'s card and says which teacher left', async () => {
  const tp = await openPage(live.browser, live.server);
  const { page } = tp;
  const answers = recordDiagnoses(page);
  // Three bases of 18 h for 36 h of classes: two teachers are enough.
  const names = ['ANNE', 'BRUNO', 'ÉLISE'];
  await setForm(page, request({ '5e': level(4.5, 8) }, names.map((n) => teacher(n, 18, 0, { max_classes_per_lvl: 6 }))));
  await solve(page);
  const diagnosis = await diagnosisOf(page);
  const removal = answers[0].changes.findIndex((c) => c.field === 'retirer');
  assert.ok(removal >= 0, diagnosis.changes.map((c) => c.text).join(' | '));
  const gone = names[answers[0].changes[removal].teacher];
  await page.locator('.diagnosis-change:not(.diagnosis-pair) .apply-change-btn').nth(removal).click();
  await page.waitForFunction(() => !document.getElementById('solve-btn').disabled
    && document.getElementById('status-box').style.display === 'block', null, { timeout: 30000 });
  const left = await page.$$eval('.teacher-card-form .t-name', (ns) => ns.map((n) => n.value));
  assert.deepEqual(left, names.filter((n) => n !== gone));
  const notes = await page.$$eval('#status-box .status-note', (els) => els.map((el) => el.textContent));
  assert.ok(notes.includes(`Enseignant retiré de la répartition\u00a0: ${gone}.`), notes.join(' | '));
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('t-name')), true, 'the focus stays in the list');
  await tp.close();
});
