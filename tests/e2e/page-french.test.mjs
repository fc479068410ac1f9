// The page's own sentences follow French typography: a no-break space before
// ":", a narrow one before ";", "?" and "!", and inside « » — on screen and
// on the printed sheet. (The texts the page has always shown keep theirs.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  useServerAndBrowser, openPage, setForm, solve, request, level, teacher, typeInto,
} from './browser-kit.mjs';

const live = useServerAndBrowser();

// The elements that hold the page's own sentences.
const OWN = ['.status-note', '.status-total', '.status-hint', '#solution-summary', '.criterion-value', '.diagnosis-stale',
  '.diagnosis-box p', '#save-state', '.field-message', '.print-summary', '.print-structure', '.print-limits',
  '.print-load', '.print-levels', '.lvl-state-btn[aria-label]'];

const looseSpaces = (page) => page.evaluate((selectors) => {
  const found = [];
  for (const el of document.querySelectorAll(selectors.join(', '))) {
    for (const text of [el.textContent, el.getAttribute('aria-label') ?? '']) {
      const m = text.match(/.{0,20}( [:;?!»]|« ).{0,10}/);
      if (m) found.push(m[0]);
    }
  }
  return found;
}, OWN);

test('the page\'s own sentences keep their signs on the line of the word before', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, request({ '6e': level(4.5, 2, true), '5e': level(3.5, 1), '3e': level(3.5, 1) },
    [teacher('A', 6, 3, { requis: ['6e'] }), teacher('B', 6, 4, { evite: ['3e'] }), teacher('C', 0, 6)], 1));
  await solve(page);
  await page.selectOption('#sort-select', 'hsa_max');
  await page.emulateMedia({ media: 'print' });
  assert.ok(await page.locator('.print-limits').count() > 0);
  await page.emulateMedia({ media: 'screen' });
  // A cancelled run, a refused field, an out-of-date diagnosis add their own lines.
  await page.route('**/api/solve', () => {});
  await page.click('#solve-btn');
  await page.click('#cancel-btn');
  await page.unroute('**/api/solve');
  await typeInto(page.locator('.teacher-card-form .t-base').first(), '-2');
  assert.deepEqual(await looseSpaces(page), [], 'after a run, a cancel and a refused field');
  await setForm(page, request({ '6e': level(4.5, 1, true) }, [teacher('A', 30, 0)]));
  await solve(page);
  await page.waitForSelector('#diagnosis-box .diagnosis-note', { timeout: 30000 });
  await page.click('.lvl-state-btn');
  assert.ok(await page.locator('.diagnosis-stale').count() === 1);
  assert.deepEqual(await looseSpaces(page), [], 'with « Pourquoi ? » out of date');
  await t.close();
});
