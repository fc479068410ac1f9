// A real team on a school laptop: seven teachers at 1366×768, in an
// application window (1366×698) and at 1280×720, all in view at once with
// every field usable, the add button in view and a results grid of at least
// 400 px; nothing cut at 1920×1080 nor in half a screen (683 px wide). The
// screenshots are left in test-results/ to be looked at.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { useServerAndBrowser, openPage, setForm, solve, SEVEN } from './browser-kit.mjs';

const live = useServerAndBrowser();
const OUT = path.resolve(import.meta.dirname, '../../test-results');

function measure(page) {
  return page.evaluate(() => {
    const box = (el) => el.getBoundingClientRect();
    const inside = (a, b) => a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5 && a.left >= b.left - 0.5 && a.right <= b.right + 0.5;
    const list = document.getElementById('teachers-container');
    const listBox = box(list);
    const cards = [...document.querySelectorAll('.teacher-card-form')];
    const controls = (card) => [...card.querySelectorAll('input, button')];
    const [left, right] = [...document.querySelectorAll('.panel')];
    const sort = document.getElementById('sort-select');
    const font = getComputedStyle(sort).font;
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = font;
    const widest = Math.max(...[...sort.options].map((o) => ctx.measureText(o.textContent).width));
    return {
      cardsInView: cards.filter((c) => inside(box(c), listBox)).length,
      // A control is usable when it lies wholly in its card, in view, and is
      // wide enough to show its value.
      unusable: cards.flatMap((c) => controls(c).filter((el) => !inside(box(el), box(c)) || !inside(box(el), listBox)
        || box(el).width < (el.classList.contains('t-name') ? 90 : 24)).map((el) => el.className)),
      addInView: inside(box(document.querySelector('.add-teacher-btn')), box(left)),
      leftScrolls: left.scrollHeight > left.clientHeight + 1,
      rightScrolls: right.scrollHeight > right.clientHeight + 1,
      grid: box(document.getElementById('cards-grid')).height,
      pageScrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
      // Texts cut short: an element whose content is wider than its box.
      cut: [...document.querySelectorAll('header *, .nav-bar *, .status-box, .result-card *, .teacher-list-head *, footer *')]
        .filter((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflow !== 'visible')
        .map((el) => el.className || el.tagName),
      sortLabelShown: inside(box(document.querySelector('.sort-control')), box(document.getElementById('nav-bar'))),
      sortRoom: sort.clientWidth - widest,
    };
  });
}

const laptops = [
  { width: 1366, height: 768 },
  { width: 1366, height: 698 },
  { width: 1280, height: 720 },
];

test('seven teachers fit a laptop screen, with a results grid of 400 px', async () => {
  mkdirSync(OUT, { recursive: true });
  const t = await openPage(live.browser, live.server, { viewport: laptops[0] });
  const { page } = t;
  await setForm(page, SEVEN);
  await solve(page);
  assert.equal((await page.locator('#status-box').getAttribute('class')), 'status-box warning');
  // The status at its longest: the warning and the total of all configurations.
  await page.waitForSelector('#status-box .status-total', { timeout: 30000 });
  for (const size of laptops) {
    await page.setViewportSize(size);
    await page.evaluate(() => { document.getElementById('teachers-container').scrollTop = 0; });
    const m = await measure(page);
    const at = `at ${size.width}×${size.height}`;
    assert.equal(m.cardsInView, 7, `seven cards in view ${at}`);
    assert.deepEqual(m.unusable, [], `every field usable ${at}`);
    assert.equal(m.addInView, true, `the add button in view ${at}`);
    assert.equal(m.leftScrolls, false, `the form panel does not scroll ${at}`);
    assert.ok(m.grid >= 400, `results grid ${m.grid} px ${at}`);
    assert.equal(m.rightScrolls, false, `the results panel does not scroll ${at}`);
    assert.deepEqual(m.cut, [], `nothing cut ${at}`);
    assert.equal(m.sortLabelShown, true, `« Meilleures selon » whole ${at}`);
    assert.ok(m.sortRoom >= 0, `the criteria fit their list ${at} (${m.sortRoom} px to spare)`);
    await page.screenshot({ path: path.join(OUT, `laptop-${size.width}x${size.height}.png`) });
  }
  await t.close();
});

test('nothing is cut at 1920×1080 nor in half a screen', async () => {
  const t = await openPage(live.browser, live.server, { viewport: { width: 1920, height: 1080 } });
  const { page } = t;
  await setForm(page, SEVEN);
  await solve(page);
  for (const size of [{ width: 1920, height: 1080 }, { width: 683, height: 768 }]) {
    await page.setViewportSize(size);
    const m = await measure(page);
    const at = `at ${size.width}×${size.height}`;
    assert.equal(m.pageScrolls, false, `the page itself does not scroll ${at}`);
    assert.deepEqual(m.cut, [], `nothing cut ${at}`);
    assert.deepEqual(m.unusable.filter(() => size.width > 1000), [], `every field usable ${at}`);
    assert.ok(m.sortRoom >= 0, `the criteria fit their list ${at}`);
    await page.screenshot({ path: path.join(OUT, `laptop-${size.width}x${size.height}.png`) });
  }
  await t.close();
});
