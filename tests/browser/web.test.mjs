// varek-web in headless Chromium, as a person uses it: the search box answering as they type,
// the keys, the links between entries, the same pages without JavaScript, Japanese queries in
// either width, and the entry page's Japanese text drawn in a font that has it.
//
// run.sh sets VAREK_WEB (the server), MANUALS (the sample manuals, indexed), SHOTS (where the
// screenshots go) and CHROMIUM (the browser).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { chromium } from 'playwright-core';

// Longest wait for the server's first line and for any page state, in milliseconds.
const START_LIMIT_MS = 10_000;
const WAIT_LIMIT_MS = 5_000;
// Longest wait for a click, a key or a page to load.
const ACTION_LIMIT_MS = 10_000;
// The script's wait after a key before it searches (app.js DEBOUNCE_MS), and a pause long
// enough for a search that it would send to have been sent.
const DEBOUNCE_MS = 100;
const SETTLE_MS = 400;
const VIEWPORT = { width: 1000, height: 760 };

const server = { child: null, base: '', stderr: '' };
let browser;

// Starts varek-web over the sample manuals on a free port and reads the address it names.
async function startServer() {
  const child = spawn(process.env.VAREK_WEB, [`-l${process.env.MANUALS}`, '--listen', '127.0.0.1:0'], {
    cwd: process.env.MANUALS,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  server.child = child;
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { server.stderr += chunk; });
  child.stdout.setEncoding('utf8');
  let out = '';
  const line = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`varek-web named no address: ${out}${server.stderr}`)),
      START_LIMIT_MS);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const end = out.indexOf('\n');
      if (end >= 0) { clearTimeout(timer); resolve(out.slice(0, end)); }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`varek-web exited (${code}) before serving: ${server.stderr}`));
    });
  });
  const match = /^varek-web: serving (http:\/\/127\.0\.0\.1:[0-9]+)\/$/.exec(line);
  assert.ok(match, `the first line names the address: ${line}`);
  server.base = match[1];
}

// A fresh browser context for one test; every request it makes is recorded, any error of a
// page (script error, console error, a blocked script or style) fails the test.
async function openPage(options = {}) {
  const context = await browser.newContext({ viewport: VIEWPORT, ...options });
  context.setDefaultTimeout(ACTION_LIMIT_MS);
  const page = await context.newPage();
  const problems = [];
  const requests = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('request', (request) => requests.push(request));
  // ALLOWED: the console errors that the test caused on purpose.
  const done = async (allowed = []) => {
    await context.close();
    const foreign = requests.map((r) => r.url()).filter((url) => !url.startsWith(server.base + '/'));
    assert.deepEqual(foreign, [], 'the page asks no other host');
    assert.deepEqual(problems.filter((p) => !allowed.some((pattern) => pattern.test(p))), [],
      'the page ran without errors');
  };
  return { page, requests, done };
}

function apiRequests(requests) {
  return requests.filter((r) => new URL(r.url()).pathname === '/api/search');
}

// The results as the list shows them: one "names | manual | description" line per result.
async function resultLines(page) {
  return page.$$eval('#results > li.result', (items) => items.map((item) =>
    [item.querySelector('a.entry'), item.querySelector('.manual'), item.querySelector('.desc')]
      .map((node) => (node ? node.textContent : '')).join(' | ')));
}

// Waits until the results list holds a result whose names include NAMES.
async function waitForResult(page, names) {
  await page.waitForFunction((wanted) => Array.from(document.querySelectorAll('#results a.entry'))
    .some((a) => a.textContent === wanted), names, { timeout: WAIT_LIMIT_MS });
}

// Waits until the live results shown are those of QUERY: the script names the query shown in
// the address on the home and search pages, once its list is in place (an answer to an
// earlier, shorter query may come first when the machine is slow).
async function waitForQuery(page, query) {
  await page.waitForFunction((wanted) => new URLSearchParams(location.search).get('q') === wanted &&
    Boolean(document.getElementById('summary')?.textContent), query, { timeout: WAIT_LIMIT_MS });
}

async function selectedIndex(page) {
  return page.$$eval('#results > li.result', (items) => {
    const selected = items.filter((item) => item.classList.contains('selected'));
    if (selected.length > 1) return -2;
    if (selected.length === 0) return -1;
    if (selected[0].getAttribute('aria-selected') !== 'true') return -3;
    return items.indexOf(selected[0]);
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  await startServer();
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
  const child = server.child;
  if (child && child.exitCode === null && child.signalCode === null) {
    child.kill('SIGTERM');
    const [code, signal] = await once(child, 'exit');
    assert.equal(signal, null, 'varek-web ends on SIGTERM by itself');
    assert.equal(code, 0, 'varek-web exits 0 on SIGTERM');
  }
});

describe('search as you type', () => {
  test('typing shows the results, one request after the last key, replaced as the query grows', async () => {
    const { page, requests, done } = await openPage();
    // The page's clock is the test's: keys 50 ms apart send nothing until the script's wait
    // after the last one has passed, then one search.
    await page.clock.install();
    await page.goto(server.base + '/');
    await page.focus('#q');
    for (const key of 'strc') {
      await page.keyboard.press(key);
      await page.clock.runFor(DEBOUNCE_MS / 2);
    }
    assert.equal(apiRequests(requests).length, 0, 'nothing is sent while keys follow each other');
    await page.clock.runFor(DEBOUNCE_MS);
    await page.clock.resume();
    await waitForQuery(page, 'strc');
    await pause(SETTLE_MS);
    assert.equal(apiRequests(requests).length, 1, 'keys typed quickly send one search');
    assert.equal(new URL(apiRequests(requests)[0].url()).searchParams.get('q'), 'strc');
    assert.deepEqual(await resultLines(page), [
      'strcat strncat | TARVIC | 文字列を連結する',
      'strchr strrchr | TARVIC | 文字列の中から文字を探す',
      'strcmp strncmp stricmp | TARVIC | 文字列を比較する',
      'strcpy strncpy | TARVIC | 文字列をコピーする',
    ]);
    await page.focus('#q');
    await page.keyboard.press('End');
    await page.keyboard.press('p');
    await waitForQuery(page, 'strcp');
    assert.deepEqual(await resultLines(page), ['strcpy strncpy | TARVIC | 文字列をコピーする']);
    // The link goes to the entry's page, which the server renders.
    assert.equal(await page.getAttribute('#results a.entry', 'href'), '/m/TARVIC/strcpy');
    // A query without results says so and empties the list.
    await page.locator('#q').fill('nosuchname');
    await waitForQuery(page, 'nosuchname');
    assert.deepEqual(await resultLines(page), []);
    assert.match(await page.textContent('#summary'), /nosuchname/);
    // In text the query is searched in the entries' text.
    await page.selectOption('#in', 'text');
    await page.locator('#q').fill('バイト単位でコピー');
    await waitForQuery(page, 'バイト単位でコピー');
    assert.equal(new URL(page.url()).searchParams.get('in'), 'text');
    assert.deepEqual(await resultLines(page), ['strcpy strncpy | TARVIC | 文字列をコピーする']);
    await done();
  });

  test('a new key aborts the search still in flight, and its late answer is not shown', async () => {
    const { page, requests, done } = await openPage();
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    let first = true;
    await page.route('**/api/search?**', async (route) => {
      if (first) {
        first = false;
        await held;
      }
      await route.continue().catch(() => {});
    });
    const failed = [];
    page.on('requestfailed', (request) => failed.push(new URL(request.url()).searchParams.get('q')));
    await page.goto(server.base + '/');
    await page.locator('#q').fill('mem');
    await pause(SETTLE_MS);
    await page.locator('#q').pressSequentially('s');
    await waitForResult(page, 'memset');
    release();
    await pause(SETTLE_MS);
    assert.deepEqual(failed, ['mem'], 'the first search was aborted');
    assert.deepEqual(await resultLines(page), ['memset | TARVIC | メモリ領域を埋める']);
    assert.equal(apiRequests(requests).length, 2);
    await done();
  });

  test('no search while an input method composes; one when the text is committed', async () => {
    const { page, requests, done } = await openPage();
    await page.goto(server.base + '/');
    await page.focus('#q');
    const cdp = await page.context().newCDPSession(page);
    for (const text of ['も', 'もじ', 'もじれつ', '文字列']) {
      await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      await pause(DEBOUNCE_MS * 2);
    }
    assert.equal(await page.inputValue('#q'), '文字列', 'the composition stands in the box');
    assert.equal(apiRequests(requests).length, 0, 'nothing was sent while composing');
    await cdp.send('Input.insertText', { text: '文字列' });
    await waitForResult(page, 'strcpy strncpy');
    await pause(SETTLE_MS);
    assert.equal(apiRequests(requests).length, 1);
    assert.equal(new URL(apiRequests(requests)[0].url()).searchParams.get('q'), '文字列');
    await done();
  });

  test('the live results and their count are what the search page shows; an error is a message', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/search?q=s&in=names');
    const served = { summary: await page.textContent('#summary'), lines: await resultLines(page) };
    assert.ok(served.lines.length > 10, `s finds many entries: ${served.lines.length}`);
    await page.goto(server.base + '/');
    await page.locator('#q').pressSequentially('s');
    await page.waitForFunction(() => document.getElementById('summary')?.textContent,
      null, { timeout: WAIT_LIMIT_MS });
    assert.deepEqual({ summary: await page.textContent('#summary'), lines: await resultLines(page) }, served);
    // The address names the query shown.
    assert.equal(new URL(page.url()).search, '?q=s&in=names');
    // A query over the server's limit: no results, a message.
    await page.locator('#q').fill('x'.repeat(300));
    await page.waitForFunction(() => document.querySelectorAll('#results > li.result').length === 0,
      null, { timeout: WAIT_LIMIT_MS });
    assert.match(await page.textContent('#summary'), /too long/i);
    await done([/status of 414/]);
  });

  test('a search of more than a page: its first 200, its count and its next page as the search page has them', async () => {
    const { page, done } = await openPage();
    const shown = async () => ({ summary: await page.textContent('#summary'), lines: await resultLines(page),
      next: await page.getAttribute('#next', 'href') });
    for (const [where, query] of [['names', 'bulk'], ['text', '一括の項目']]) {
      await page.goto(`${server.base}/search?q=${encodeURIComponent(query)}&in=${where}`);
      const served = await shown();
      assert.equal(served.lines.length, 200, `${where}: a page holds 200 results`);
      assert.ok(served.next, `${where}: the search page links its next page`);
      await page.goto(server.base + '/');
      await page.selectOption('#in', where);
      await page.locator('#q').fill(query);
      await waitForQuery(page, query);
      assert.deepEqual(await shown(), served, `${where}: the live results are the search page's`);
    }
    // The live next link opens the search page of the rest.
    await Promise.all([page.waitForURL(/page=2/), page.click('#next')]);
    assert.equal((await resultLines(page)).length, 50);
    assert.equal(await page.$('#next'), null);
    await done();
  });

  test('results are set as text: markup in an answer stays text', async () => {
    const { page, done } = await openPage();
    const names = '<img src=x id=injected>strcpy';
    await page.route('**/api/search?**', (route) => route.fulfill({
      contentType: 'application/json; charset=utf-8',
      body: JSON.stringify({ query: 's', in: 'names', next: null, results: [
        { manual: '<b>TARVIC</b>', names, description: '&amp; <i>x</i>', url: '/m/TARVIC/strcpy' }] }),
    }));
    await page.goto(server.base + '/');
    await page.locator('#q').pressSequentially('s');
    await waitForResult(page, names);
    assert.deepEqual(await resultLines(page), [`${names} | <b>TARVIC</b> | &amp; <i>x</i>`]);
    assert.equal(await page.$$eval('#results img, #results b, #results i', (nodes) => nodes.length), 0);
    await done();
  });
});

describe('keys', () => {
  test('/ to the box, arrows and j/k through the results, Enter opens, Esc clears, ? shows the keys', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/');
    await page.keyboard.press('/');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    assert.equal(await page.inputValue('#q'), '', '/ is not typed into the box');
    await page.keyboard.type('str');
    await waitForQuery(page, 'str');
    const count = (await resultLines(page)).length;
    assert.ok(count >= 5, `str gives several results (${count})`);
    assert.equal(await selectedIndex(page), -1, 'nothing is selected at first');
    const steps = [
      // key, where the focus is ('box' or 'page'), the selected result after it
      ['ArrowDown', 'box', 0], ['ArrowDown', 'box', 1], ['ArrowDown', 'box', 2], ['ArrowUp', 'box', 1],
      ['j', 'page', 2], ['j', 'page', 3], ['k', 'page', 2], ['ArrowDown', 'page', 3],
      ['k', 'page', 2], ['k', 'page', 1], ['k', 'page', 0], ['k', 'page', 0], ['ArrowUp', 'page', 0],
    ];
    for (const [key, where, expected] of steps) {
      if (where === 'page') await page.evaluate(() => document.activeElement.blur());
      else await page.focus('#q');
      await page.keyboard.press(key);
      assert.equal(await selectedIndex(page), expected, `${key} in the ${where}`);
    }
    assert.equal(await page.inputValue('#q'), 'str', 'j and k outside the box are not typed');
    // j and k in the box are letters of the query.
    await page.focus('#q');
    await page.keyboard.press('End');
    await page.keyboard.type('k');
    assert.equal(await page.inputValue('#q'), 'strk');
    await page.keyboard.press('Backspace');
    await waitForQuery(page, 'str');

    // ? shows the key help and hides it again; Esc hides it too.
    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await page.isVisible('#keys'), false);
    await page.keyboard.press('?');
    assert.equal(await page.isVisible('#keys'), true);
    await page.keyboard.press('?');
    assert.equal(await page.isVisible('#keys'), false);
    await page.keyboard.press('?');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#keys'), false);
    assert.equal(await page.inputValue('#q'), 'str', 'Esc that closes the help clears nothing');

    // Esc in the box clears the box and the results; the address, which named the query
    // shown, is the home page's again.
    assert.equal(new URL(page.url()).search, '?q=str&in=names');
    await page.focus('#q');
    await page.keyboard.press('Escape');
    assert.equal(await page.inputValue('#q'), '');
    assert.deepEqual(await resultLines(page), []);
    assert.equal(page.url(), server.base + '/');
    await pause(SETTLE_MS);
    assert.deepEqual(await resultLines(page), [], 'no late answer fills the list again');

    // Enter opens the selected result.
    await page.keyboard.type('mem');
    await waitForQuery(page, 'mem');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const wanted = await page.getAttribute('#results > li.selected a.entry', 'href');
    assert.equal(wanted, '/m/TARVIC/memset');
    await Promise.all([page.waitForURL(server.base + wanted), page.keyboard.press('Enter')]);
    assert.equal(await page.textContent('article.entry h1.names'), 'memset');
    // Coming back shows the query and its results.
    await page.goBack();
    assert.equal(await page.inputValue('#q'), 'mem');
    await waitForResult(page, 'memcpy memmove');
    await done();
  });

  test('Enter in the box with nothing selected submits the search; keys work on the results page', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/');
    await page.keyboard.press('/');
    await page.keyboard.type('getc');
    await Promise.all([page.waitForURL(/\/search\?/), page.keyboard.press('Enter')]);
    const url = new URL(page.url());
    assert.equal(url.searchParams.get('q'), 'getc');
    await waitForResult(page, 'getc fgetc getchar');
    await page.keyboard.press('j');
    assert.equal(await selectedIndex(page), 0);
    await Promise.all([page.waitForURL(/\/m\/TARVIC\/getc$/), page.keyboard.press('Enter')]);
    await done();
  });
});

describe('links between entries', () => {
  test('a see-also name opens its entry, which lists the entries that refer to it; back returns', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/m/TARVIC/strcpy');
    assert.equal(await page.textContent('article.entry h1.names'), 'strcpy strncpy');
    const seeAlso = await page.$$eval('pre.text a.see-also', (links) =>
      links.map((a) => `${a.textContent} ${a.getAttribute('href')}`));
    assert.deepEqual(seeAlso, ['strcat /m/TARVIC/strcat', 'memcpy /m/TARVIC/memcpy']);
    await Promise.all([page.waitForURL(/\/m\/TARVIC\/strcat$/), page.click('pre.text a.see-also >> text=strcat')]);
    assert.equal(await page.textContent('article.entry h1.names'), 'strcat strncat');
    const referrers = await page.$$eval('section.referenced-by a', (links) => links.map((a) => a.textContent));
    assert.ok(referrers.some((name) => name.startsWith('strcpy')), `strcat is referred to by strcpy: ${referrers}`);
    await page.goBack();
    assert.equal(new URL(page.url()).pathname, '/m/TARVIC/strcpy');
    assert.equal(await page.textContent('article.entry h1.names'), 'strcpy strncpy');
    await page.goForward();
    assert.equal(new URL(page.url()).pathname, '/m/TARVIC/strcat');
    await done();
  });

  test('an entry page searches too: the results come above the entry and Esc takes them away', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/m/TARVIC/strlen');
    await page.keyboard.press('/');
    await page.keyboard.type('qsort');
    await waitForResult(page, 'qsort');
    assert.equal(await page.isVisible('article.entry'), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.$('#results > li.result'), null);
    assert.equal(new URL(page.url()).pathname, '/m/TARVIC/strlen');
    await done();
  });
});

describe('without JavaScript', () => {
  test('the form submits, the results are links, the entries link to each other', async () => {
    const { page, requests, done } = await openPage({ javaScriptEnabled: false });
    await page.goto(server.base + '/');
    const manuals = await page.$$eval('#manuals tr.manual td.name', (cells) => cells.map((c) => c.textContent));
    assert.ok(manuals.includes('TARVIC'), `the home page lists the manuals: ${manuals}`);
    await page.fill('#q', 'str');
    await Promise.all([page.waitForURL(/\/search\?/), page.press('#q', 'Enter')]);
    const url = new URL(page.url());
    assert.equal(url.pathname, '/search');
    assert.equal(url.searchParams.get('q'), 'str');
    assert.equal(url.searchParams.get('in'), 'names');
    const lines = await resultLines(page);
    assert.ok(lines.includes('strcpy strncpy | TARVIC | 文字列をコピーする'), lines.join('\n'));
    assert.equal(await page.inputValue('#q'), 'str', 'the box keeps the query');
    await Promise.all([page.waitForURL(/\/m\/TARVIC\/strcpy$/), page.click('#results a.entry >> text=strcpy strncpy')]);
    assert.match(await page.textContent('pre.text'), /strcpy は、src の指す文字列/);
    await Promise.all([page.waitForURL(/\/m\/TARVIC\/memcpy$/), page.click('pre.text a.see-also >> text=memcpy')]);
    assert.equal(await page.textContent('article.entry h1.names'), 'memcpy memmove');
    // Text search by the form's choice.
    await page.selectOption('#in', 'text');
    await page.fill('#q', 'ヌル文字で埋め');
    await Promise.all([page.waitForURL(/\/search\?/), page.click('#search button[type=submit]')]);
    assert.equal(new URL(page.url()).searchParams.get('in'), 'text');
    assert.deepEqual(await resultLines(page), ['strcpy strncpy | TARVIC | 文字列をコピーする']);
    assert.equal(apiRequests(requests).length, 0);
    await done();
  });
});

describe('Japanese queries in either width', () => {
  // Each pair must give the same results, and some: full-width ASCII as ASCII, half-width
  // katakana (with its sound marks) as katakana.
  const pairs = [
    ['ＳＴＲＣＰＹ', 'strcpy'],
    ['Ｍｅｍ', 'mem'],
    ['ｺﾋﾟｰ', 'コピー'],
    ['ﾒﾓﾘ', 'メモリ'],
  ];
  for (const javaScriptEnabled of [true, false]) {
    test(`${javaScriptEnabled ? 'typed into the box' : 'sent by the form'}: ${pairs.map((p) => p.join(' = ')).join(', ')}`, async () => {
      const { page, done } = await openPage({ javaScriptEnabled });
      const resultsOf = async (query) => {
        await page.goto(server.base + '/');
        if (javaScriptEnabled) {
          await page.locator('#q').pressSequentially(query);
          await waitForQuery(page, query);
        } else {
          await page.fill('#q', query);
          await Promise.all([page.waitForURL(/\/search\?/), page.press('#q', 'Enter')]);
        }
        assert.equal(await page.inputValue('#q'), query);
        return resultLines(page);
      };
      for (const [wide, narrow] of pairs) {
        const expected = await resultsOf(narrow);
        assert.ok(expected.length > 0, `${narrow} finds entries`);
        assert.deepEqual(await resultsOf(wide), expected, `${wide} finds what ${narrow} finds`);
      }
      await done();
    });
  }
});

describe('the escape sequences of a manual', () => {
  for (const colorScheme of ['light', 'dark']) {
    test(`show as bold, colour and reverse; other control bytes as caret text (${colorScheme})`, async () => {
      const { page, done } = await openPage({ colorScheme });
      await page.goto(server.base + '/m/COLOR/tint');
      const styles = await page.$eval('pre.text', (pre) => {
        const rgb = (colour) => colour.match(/[0-9.]+/g).slice(0, 3).map(Number);
        const look = (element) => {
          const style = getComputedStyle(element);
          return { weight: Number(style.fontWeight), color: rgb(style.color), ground: rgb(style.backgroundColor),
            text: element.textContent };
        };
        return { pre: look(pre), spans: Array.from(pre.querySelectorAll('span')).map(look),
          text: pre.textContent };
      });
      const [bold, red, reverse, greenBold] = styles.spans;
      assert.deepEqual(styles.spans.map((s) => s.text), ['太字', '赤い字', '反転', '緑の太字']);
      assert.ok(bold.weight >= 700 && styles.pre.weight < 700, `bold: ${bold.weight}`);
      assert.deepEqual(bold.color, styles.pre.color);
      const [r, g, b] = red.color;
      assert.ok(r > g + 60 && r > b + 60, `red: ${red.color}`);
      assert.ok(greenBold.weight >= 700 && greenBold.color[1] > greenBold.color[0] + 40 &&
        greenBold.color[1] > greenBold.color[2] + 40, `green bold: ${JSON.stringify(greenBold)}`);
      assert.deepEqual(reverse.ground, styles.pre.color, 'reverse: the text colour as ground');
      assert.deepEqual(reverse.color, styles.pre.ground, 'reverse: the ground as text colour');
      assert.match(styles.text, /、\^A は制御文字。/);
      // A see-also name that another manual has links there.
      assert.equal(await page.getAttribute('pre.text a.see-also', 'href'), '/n/strcpy');
      await done();
    });
  }
});

describe('the entry page', () => {
  // What characters look like on the screen: for each, the screenshot of a probe that stands
  // where SELECTOR's element would draw it (same tag and class, so the page's style sets its
  // font), alone at the top left corner on whole pixels. Distinct characters drawn from a font
  // that has them differ; characters that no font has are all drawn as the same empty box.
  async function glyphPrints(page, selector, chars) {
    const prints = [];
    for (const char of chars) {
      const box = await page.$eval(selector, (element, text) => {
        let probe = document.getElementById('glyph-probe');
        if (!probe) {
          probe = document.createElement(element.tagName);
          probe.id = 'glyph-probe';
          probe.className = element.className;
          Object.assign(probe.style, { position: 'fixed', left: '0px', top: '0px', margin: '0',
            padding: '0', border: '0', lineHeight: '1', zIndex: '10',
            background: getComputedStyle(document.documentElement).backgroundColor });
          element.after(probe);
        }
        probe.textContent = text;
        const r = probe.getBoundingClientRect();
        return { width: Math.ceil(r.width), height: Math.ceil(r.height) };
      }, char);
      const png = await page.screenshot({ clip: { x: 0, y: 0, ...box } });
      prints.push({ char, png: png.toString('base64') });
    }
    await page.evaluate(() => document.getElementById('glyph-probe').remove());
    return prints;
  }

  // The first COUNT distinct Japanese characters of an element's text.
  async function japaneseChars(page, selector, count) {
    const text = await page.textContent(selector);
    return [...new Set(text.match(/[\u3040-\u30ff\u4e00-\u9fff]/gu))].slice(0, count);
  }

  for (const colorScheme of ['light', 'dark']) {
    test(`draws the Japanese text with a Japanese font, in its columns (${colorScheme})`, async () => {
      const { page, done } = await openPage({ colorScheme });
      await page.goto(server.base + '/m/TARVIC/strcpy');

      // The scheme is followed: dark text on light ground, or the reverse.
      const [ground, ink] = await page.evaluate(() => {
        const luminance = (colour) => {
          const [r, g, b] = colour.match(/[0-9.]+/g).map(Number);
          return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
        };
        const style = getComputedStyle(document.documentElement);
        return [luminance(style.backgroundColor), luminance(style.color)];
      });
      if (colorScheme === 'dark') assert.ok(ground < 0.2 && ink > 0.7, `dark: ${ground} ${ink}`);
      else assert.ok(ground > 0.8 && ink < 0.3, `light: ${ground} ${ink}`);

      // The browser names the fonts it drew the description with: one of them has Japanese
      // glyphs and drew the characters.
      const cdp = await page.context().newCDPSession(page);
      const { root } = await cdp.send('DOM.getDocument');
      await cdp.send('CSS.enable');
      const used = {};
      for (const selector of ['article.entry p.desc', 'pre.text']) {
        const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
        const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
        used[selector] = fonts;
      }
      const japanese = (fonts) => fonts.some((font) => /IPA|CJK|Gothic|Mincho/i.test(font.familyName) && font.glyphCount > 0);
      assert.ok(japanese(used['pre.text']), `pre.text is drawn in ${JSON.stringify(used['pre.text'])}`);
      assert.ok(japanese(used['article.entry p.desc']), `the description is drawn in ${JSON.stringify(used['article.entry p.desc'])}`);

      // The glyphs differ from one another and from the empty box of characters no font has.
      const tofu = await glyphPrints(page, 'article.entry p.desc', ['\ue000', '\ue001', '\ue002']);
      assert.equal(new Set(tofu.map((p) => p.png)).size, 1, 'characters without a glyph look alike');
      for (const selector of ['article.entry p.desc', 'pre.text']) {
        const chars = await japaneseChars(page, selector, 6);
        assert.equal(chars.length, 6, `${selector} has Japanese text`);
        const real = await glyphPrints(page, selector, chars);
        assert.equal(new Set(real.map((p) => p.png)).size, real.length,
          `each character of ${selector} has a glyph of its own: ${chars.join('')}`);
        const empty = await glyphPrints(page, selector, ['\ue000']);
        for (const glyph of real) assert.notEqual(glyph.png, empty[0].png, `${glyph.char} is not an empty box`);
      }

      // In the printed text a full-width character is two columns of the ASCII ones.
      const widths = await page.$eval('pre.text', (pre) => {
        const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
        const measure = (pattern) => {
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const at = node.textContent.search(pattern);
            if (at < 0) continue;
            const range = document.createRange();
            range.setStart(node, at);
            range.setEnd(node, at + 4);
            return range.getBoundingClientRect().width;
          }
          return 0;
        };
        const ascii = measure(/[a-z]{4}/);
        walker.currentNode = pre;
        const wide = measure(/[\u3040-\u30ff\u4e00-\u9fff]{4}/u);
        walker.currentNode = pre;
        const backslash = measure(/'\\0'/);
        return { ascii, wide, backslash };
      });
      assert.ok(widths.ascii > 0 && Math.abs(widths.wide - 2 * widths.ascii) < 0.5,
        `four full-width characters take eight columns: ${JSON.stringify(widths)}`);
      assert.ok(Math.abs(widths.backslash - widths.ascii) < 0.5,
        `a backslash takes one column: ${JSON.stringify(widths)}`);

      // The picture of the page, for the README and for a look.
      await page.screenshot({ path: path.join(process.env.SHOTS,
        colorScheme === 'light' ? 'varek-web.png' : `varek-web-${colorScheme}.png`) });
      await done();
    });
  }
});
