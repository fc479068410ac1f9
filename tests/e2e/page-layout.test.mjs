// The page's frame in the browser: the typeface from our own server, the
// layout at several window widths checked by element positions, and the two
// lists that scroll inside their panels while the page itself never scrolls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useServerAndBrowser, openPage, setForm, solve, request, level, teacher } from './browser-kit.mjs';

const live = useServerAndBrowser();

// Six free teachers and one class: six cards per solution.
const SIX = request({ '6e': level(4.5, 1, true) },
  ['ANNE', 'BRUNO', 'CLAIRE', 'DAVID', 'EMMA', 'FRED'].map((n) => teacher(n, 0, 10)));

function measure(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const b = el.getBoundingClientRect();
      return { top: b.top, bottom: b.bottom, left: b.left, right: b.right };
    };
    const card = document.querySelector('.teacher-card-form');
    return {
      panels: [...document.querySelectorAll('.panel')].map(box),
      rows: [...document.querySelectorAll('.struct-row')].map(box),
      cards: [...document.querySelectorAll('.result-card')].map(box),
      name: box(card.querySelector('.t-name')),
      base: box(card.querySelector('.t-base')),
      header: box(document.querySelector('header')),
      footer: box(document.querySelector('footer')),
      viewport: { width: innerWidth, height: innerHeight },
      scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
    };
  });
}

const sameLine = (a, b) => Math.abs(a.top - b.top) < 1;
const below = (a, b) => b.top >= a.bottom - 0.5;

// Window width → panels side by side, structure rows two per line, result
// cards two per line, a teacher card's first row on one line. At 1100 px the
// window is wide but the left panel is under 450 px: the rows follow the panel.
const widths = [
  { width: 1280, panels: true, rows: true, cards: true, teacherRow: true },
  { width: 1100, panels: true, rows: false, cards: true, teacherRow: true },
  { width: 1000, panels: false, rows: true, cards: true, teacherRow: true },
  { width: 600, panels: false, rows: true, cards: false, teacherRow: true },
  { width: 460, panels: false, rows: false, cards: false, teacherRow: false },
];

test('the layout follows the window width, and the page never scrolls', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, SIX);
  await solve(page);
  for (const w of widths) {
    await page.setViewportSize({ width: w.width, height: 800 });
    const m = await measure(page);
    const [left, right] = m.panels;
    const at = `at ${w.width} px`;
    assert.equal(sameLine(left, right) && right.left >= left.right, w.panels, `panels side by side ${at}`);
    if (!w.panels) assert.ok(below(left, right), `results below the form ${at}`);
    assert.equal(sameLine(m.rows[0], m.rows[1]), w.rows, `structure rows two per line ${at}`);
    if (!w.rows) assert.ok(m.rows.every((r, i) => i === 0 || below(m.rows[i - 1], r)), `one row per line ${at}`);
    assert.equal(sameLine(m.cards[0], m.cards[1]), w.cards, `result cards two per line ${at}`);
    if (!w.cards) assert.ok(below(m.cards[0], m.cards[1]), `one card per line ${at}`);
    assert.equal(sameLine(m.name, m.base), w.teacherRow, `teacher row on one line ${at}`);
    if (!w.teacherRow) assert.ok(below(m.name, m.base) && Math.abs(m.name.left - m.base.left) < 1, `stacked cells ${at}`);

    assert.ok(m.scroll.height <= m.viewport.height && m.scroll.width <= m.viewport.width, `nothing to scroll ${at}`);
    assert.equal(m.header.top, 0, at);
    assert.ok(Math.abs(m.footer.bottom - m.viewport.height) < 1, `footer at the bottom ${at}`);
  }
  await t.close();
});

test('the teacher list and the result cards scroll inside their panels', async () => {
  const t = await openPage(live.browser, live.server);
  const { page } = t;
  await setForm(page, SIX);
  await solve(page);
  const fixed = () => page.evaluate(() => [
    ...document.querySelectorAll('.panel h2, .struct-row, .slider-section, .add-teacher-btn, #status-box, #nav-bar'),
  ].map((el) => JSON.stringify(el.getBoundingClientRect())));
  const scroller = (id) => page.evaluate((i) => {
    const el = document.getElementById(i);
    return { client: el.clientHeight, height: el.scrollHeight, overflow: getComputedStyle(el).overflowY };
  }, id);

  const before = await fixed();
  for (let i = 0; i < 12; i++) await page.click('.add-teacher-btn');
  const list = await scroller('teachers-container');
  assert.ok(list.height > list.client && list.overflow === 'auto', 'the teacher list scrolls');
  const grid = await scroller('cards-grid');
  assert.ok(grid.height > grid.client && grid.overflow === 'auto', 'the cards scroll');
  await page.evaluate(() => { document.getElementById('cards-grid').scrollTop = 200; });
  assert.deepEqual(await fixed(), before, 'headings, rows, slider, button, status and navigation stay in place');

  const inside = await page.evaluate(() => {
    const panel = document.querySelector('.panel').getBoundingClientRect();
    const btn = document.querySelector('.add-teacher-btn').getBoundingClientRect();
    return btn.bottom <= panel.bottom && btn.top >= panel.top;
  });
  assert.ok(inside, 'the add-teacher button stays visible in its panel');
  await t.close();
});

test('the Inter faces come from our own server', async () => {
  const t = await openPage(live.browser, live.server);
  const faces = await t.page.evaluate(async () => {
    const inter = [...document.fonts].filter((f) => f.family.replace(/["']/g, '') === 'Inter');
    await Promise.allSettled(inter.map((f) => f.load()));
    return inter.map((f) => `${f.weight}:${f.status}:${f.display}`).sort();
  });
  assert.deepEqual(faces, ['300', '400', '500', '600', '700', '800'].map((w) => `${w}:loaded:swap`));
  const family = await t.page.evaluate(() => getComputedStyle(document.body).fontFamily);
  assert.match(family, /^Inter, system-ui, -apple-system, sans-serif$/);
  await t.close();
});
