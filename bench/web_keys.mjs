// How soon varek-web's page draws the results of a key in the search box, in headless
// Chromium: for each key typed, the time from the key's event to the results of the box's new
// value standing in the page (the summary and the list replaced), as a person sees it.
//
//   node bench/web_keys.mjs BASE_URL NAME...    (NAMEs of ASCII keys)
//
// types each NAME one key at a time into the start page's box at BASE_URL, waits for each
// key's results (at most 2 s) and a short pause, clears the box and goes on with the next
// name; prints "keys=N p50=S p95=S max=S" in seconds. CHROMIUM names the browser (default
// /usr/bin/chromium-headless-shell); playwright-core comes from tests/browser/node_modules.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/browser/package.json'));
const { chromium } = require('playwright-core');

// Longest wait for one key's results, and the pause after them, as a typist leaves between
// keys once the list has changed.
const DRAW_LIMIT_MS = 2000;
const PAUSE_MS = 30;

const [base, ...names] = process.argv.slice(2);
if (!base || names.length === 0) {
  console.error('usage: web_keys.mjs BASE_URL NAME...');
  process.exit(2);
}
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium-headless-shell' });
const page = await browser.newPage();
await page.goto(base + '/');
// The page notes when each key went in and when the results of the box's value were drawn.
await page.evaluate(() => {
  const box = document.getElementById('q');
  window.benchKeys = [];
  box.addEventListener('keydown', () => { window.benchKeys.push({ value: null, at: performance.now(), drawn: 0 }); },
    { capture: true });
  box.addEventListener('input', () => {
    const key = window.benchKeys[window.benchKeys.length - 1];
    if (key) key.value = box.value;
  }, { capture: true });
  const observer = new MutationObserver(() => {
    const shown = new URLSearchParams(location.search).get('q');
    for (const key of window.benchKeys)
      if (!key.drawn && key.value !== null && key.value === shown) key.drawn = performance.now();
  });
  observer.observe(document.querySelector('main'), { childList: true, subtree: true, characterData: true });
});
const times = [];
for (const name of names) {
  await page.focus('#q');
  for (const key of name) {
    const count = await page.evaluate(() => window.benchKeys.length);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.benchKeys[n] && window.benchKeys[n].drawn > 0, count,
      { timeout: DRAW_LIMIT_MS }).catch(() => {});
    const mark = await page.evaluate((n) => window.benchKeys[n], count);
    times.push(mark && mark.drawn ? (mark.drawn - mark.at) / 1000 : DRAW_LIMIT_MS / 1000);
    await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
  }
  await page.keyboard.press('Escape');
}
await browser.close();
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.ceil(q * times.length) - 1)];
console.log(`keys=${times.length} p50=${at(0.5).toFixed(4)} p95=${at(0.95).toFixed(4)} max=${times[times.length - 1].toFixed(4)}`);
