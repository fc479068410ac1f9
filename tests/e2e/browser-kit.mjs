// Shared pieces of the browser suites: Debian's Chromium driven by Playwright,
// pages that may talk to the local server only, and a few form and run helpers.
import assert from 'node:assert/strict';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';
import ExcelJS from 'exceljs';
import { startServer } from './harness.mjs';

// The machine has no network: without the background-networking flags
// Chromium keeps trying to reach outside hosts.
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// One server and one browser for a whole test file: started together before
// the first test and closed after the last. The returned object's `server`
// and `browser` are set once the start is done.
export function useServerAndBrowser() {
  const live = { server: undefined, browser: undefined };
  before(async () => {
    [live.server, live.browser] = await Promise.all([startServer(), launchBrowser()]);
  });
  after(async () => {
    await live.browser?.close();
    await live.server?.stop();
  });
  return live;
}

// Opens the page in a fresh context. Every request to another origin than the
// server's is aborted and recorded; `close()` asserts there was none, and no
// uncaught script error either.
export async function openPage(browser, server, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 },
    acceptDownloads: options.acceptDownloads ?? false,
  });
  const origin = new URL(server.url).origin;
  const foreign = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (new URL(url).origin === origin) return route.continue();
    foreign.push(url);
    return route.abort();
  });
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = await context.newPage();
  const consoleMessages = [];
  const pageErrors = [];
  const dialogs = [];
  page.on('console', (msg) => consoleMessages.push({ type: msg.type(), text: msg.text() }));
  page.on('pageerror', (err) => pageErrors.push(err.message));
  page.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(server.url + '/');
  await waitForForm(page);
  return {
    page,
    context,
    foreign,
    consoleMessages,
    pageErrors,
    dialogs,
    // A page saves its form a moment after each change and when it closes:
    // that last save is made before the context goes, so that it cannot land
    // in config.json after the next test has written its own.
    async close() {
      await page.evaluate(() => (typeof flushSave === 'function' ? flushSave() : null)).catch(() => {});
      await context.close();
      assert.deepEqual(foreign, [], 'the page asked another host');
      assert.deepEqual(pageErrors, [], 'uncaught errors in the page');
    },
  };
}

// The form is filled once the saved configuration (or the defaults) arrived.
export async function waitForForm(page) {
  await page.waitForFunction(() => document.querySelectorAll('.teacher-card-form').length > 0);
}

// Small request records for the tests.
export const level = (heures_ce, classes, quinzaine = false) => ({ heures_ce, classes, quinzaine });
export const teacher = (name, base, hsa_max, extra = {}) => ({
  name, base, hsa_max, max_niv: 3, max_classes_per_lvl: 4, requis: [], evite: [], ...extra,
});
export function request(structure, teachers, max_shared = 0) {
  const full = { '6e': level(4.5, 0, true), '5e': level(3.5, 0), '4e': level(3.5, 0), '3e': level(3.5, 0), ...structure };
  return { structure: full, teachers, max_niv: 3, max_shared };
}

// A real team of seven teachers with more than 50 allocations: the status
// takes its longest (two-line) form and the navigation bar shows every control.
export const SEVEN = request(
  { '6e': level(4.5, 6, true), '5e': level(3.5, 6), '4e': level(3.5, 6), '3e': level(3.5, 6) },
  ['HÉLÈNE DUPRÉ', 'ANDRÉ MARTIN', 'CLAIRE PETIT', 'DAVID ROUX', 'EMMA LEFÈVRE', 'FRANÇOIS NOËL', 'GAËLLE BERNARD']
    .map((name, i) => teacher(name, [18, 18, 15, 15, 9, 9, 6][i], 2, i === 0 ? { requis: ['6e'], evite: ['3e'] } : {})),
  2);

// Puts a request into the form: the structure rows and the slider directly,
// the teachers through the page's own addTeacherForm.
export async function setForm(page, req) {
  await page.evaluate((r) => {
    for (const row of document.querySelectorAll('.struct-row')) {
      const lvl = r.structure[row.dataset.level];
      row.querySelector('.level-hours').value = lvl.heures_ce;
      row.querySelector('.classes-count').value = lvl.classes;
      row.querySelector('.q-checkbox').checked = lvl.quinzaine;
    }
    document.getElementById('teachers-container').replaceChildren();
    for (const t of r.teachers) {
      addTeacherForm(t.name, t.base, t.hsa_max, t.max_niv, t.max_classes_per_lvl, t.requis, t.evite);
    }
    const slider = document.getElementById('max-shared-slider');
    slider.value = r.max_shared;
    slider.dispatchEvent(new Event('input'));
  }, req);
}

// Presses the solve button and waits until the answer is on show.
export async function solve(page) {
  await page.click('#solve-btn');
  await page.waitForFunction(
    () => document.getElementById('status-box').style.display === 'block'
      && !document.getElementById('solve-btn').disabled,
    null, { timeout: 30000 });
}

export function statusOf(page) {
  return page.evaluate(() => {
    const box = document.getElementById('status-box');
    return { className: box.className, text: box.textContent };
  });
}

// What the result cards show, card by card.
export function cardsOf(page) {
  return page.$$eval('#cards-grid .result-card', (cards) => cards.map((card) => {
    const fill = card.querySelector('.progress-bar-fill');
    return {
      title: card.querySelector('h3').textContent,
      load: card.querySelector('.progress-info').textContent,
      fill: fill.className,
      width: fill.style.width,
      meta: card.querySelector('.meta').textContent,
      lines: [...card.querySelectorAll('.class-item')].map((item) => item.textContent),
    };
  }));
}

// Records the parsed bodies of the requests the page sends to /api/solve.
export function recordSolveRequests(page) {
  const bodies = [];
  page.on('request', (req) => {
    if (new URL(req.url()).pathname === '/api/solve') bodies.push(JSON.parse(req.postData()));
  });
  return bodies;
}

// Runs the solver from the page and hands back the answer it received.
export async function solveWithAnswer(page) {
  const [response] = await Promise.all([
    page.waitForResponse((res) => new URL(res.url()).pathname === '/api/solve', { timeout: 30000 }),
    solve(page),
  ]);
  return response.json();
}

// Types into a field as a user does, key by key, after selecting what it holds.
export async function typeInto(locator, text) {
  await locator.click();
  await locator.press('ControlOrMeta+a');
  await locator.press('Backspace');
  await locator.pressSequentially(text);
}

// Stands in for the browser's save-file picker: records the options and the
// blob written, or refuses as a user who cancels.
export function fakePicker(mode) {
  window.savedFiles = [];
  window.showSaveFilePicker = async (options) => {
    if (mode === 'cancel') throw new DOMException('The user aborted a request.', 'AbortError');
    return {
      async createWritable() {
        const parts = [];
        return {
          async write(blob) { parts.push(blob); },
          async close() { window.savedFiles.push({ options, types: parts.map((p) => p.type), blob: new Blob(parts) }); },
          async abort() {},
        };
      },
    };
  };
}

export function noPicker() {
  window.showSaveFilePicker = undefined;
}

export async function savedWorkbook(page) {
  await page.waitForFunction(() => window.savedFiles.length === 1);
  const saved = await page.evaluate(async () => {
    const { options, types, blob } = window.savedFiles[0];
    return { options, types, bytes: [...new Uint8Array(await blob.arrayBuffer())] };
  });
  return { ...saved, workbook: await readWorkbook(Buffer.from(saved.bytes)) };
}

// Reads a workbook with exceljs, an independent reader.
export async function readWorkbook(buffer) {
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(buffer);
  return workbook;
}

// The sheet's rows as lists of cell texts. The reader drops cells of empty
// text, so these and missing cells both read '', and a row ends at its last text.
export function rowsOf(sheet) {
  const rows = [];
  for (let r = 1; r <= sheet.rowCount; r++) {
    const row = sheet.getRow(r);
    rows.push(Array.from({ length: row.cellCount }, (_, i) => row.getCell(i + 1).value ?? ''));
  }
  return rows;
}
