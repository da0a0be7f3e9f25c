// varek-web in headless Chromium, as a person uses it: the search box answering as they type,
// the keys, the links between entries, the same pages without JavaScript, Japanese queries in
// either width, and the entry page's Japanese text drawn in a font that has it.
//
// run.sh sets VAREK_WEB (the server), MANUALS (the sample manuals, indexed), SHOTS (where the
// screenshots go) and CHROMIUM (the browser).
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

// Longest wait for the server's first line and for any page state, in milliseconds.
const START_LIMIT_MS = 10_000;
const WAIT_LIMIT_MS = 5_000;
// Longest wait for a click, a key or a page to load.
const ACTION_LIMIT_MS = 10_000;
// A pause long enough for a search that the script would send to have been sent, and one
// longer than an input method's keys take.
const SETTLE_MS = 400;
const COMPOSE_STEP_MS = 200;
const VIEWPORT = { width: 1000, height: 760 };

// The server of the test manuals, one of the sample manuals alone for the screenshots, and one
// of the sample manuals with the system calls' manual (UNIX) for the ranking.
const server = { child: null, base: '', stderr: '' };
const sampleServer = { child: null, base: '', stderr: '' };
const rankedServer = { child: null, base: '', stderr: '' };
let browser;

// Starts varek-web over the manuals of DIR on a free port and reads the address it names
// into SERVER (its base address, its process, what it wrote to standard error).
async function startServer(server, dir) {
  const child = spawn(process.env.VAREK_WEB, [`-l${dir}`, '--listen', '127.0.0.1:0'], {
    cwd: dir,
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
    const foreign = requests.map((r) => r.url())
      .filter((url) => ![server, sampleServer, rankedServer].some((s) => url.startsWith(s.base + '/')));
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
  await startServer(server, process.env.MANUALS);
  await startServer(sampleServer, process.env.SAMPLE);
  await startServer(rankedServer, process.env.RANKED);
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
  for (const { child } of [server, sampleServer, rankedServer]) {
    if (child && child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const [code, signal] = await once(child, 'exit');
      assert.equal(signal, null, 'varek-web ends on SIGTERM by itself');
      assert.equal(code, 0, 'varek-web exits 0 on SIGTERM');
    }
  }
});

describe('search as you type', () => {
  test('typing shows the results at each key, with no wait, replaced as the query grows', async () => {
    const { page, requests, done } = await openPage();
    // The page's clock stands still: a search that waited for a timer would never be sent.
    await page.clock.install();
    await page.goto(server.base + '/');
    await page.focus('#q');
    for (const key of 'strc') await page.keyboard.press(key);
    await waitForQuery(page, 'strc');
    await page.clock.resume();
    await pause(SETTLE_MS);
    assert.deepEqual(apiRequests(requests).map((r) => new URL(r.url()).searchParams.get('q')),
      ['s', 'st', 'str', 'strc'], 'each key sends its search at once');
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
      await pause(COMPOSE_STEP_MS);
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
    // The start page's box has the focus; / brings it back from elsewhere.
    await page.evaluate(() => document.activeElement.blur());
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
    await page.focus('#q');
    await page.keyboard.type('getch');
    // The form's own address (go=1), not the one the live results put in the address bar.
    await Promise.all([page.waitForURL(/\/search\?.*go=1/), page.keyboard.press('Enter')]);
    const url = new URL(page.url());
    assert.equal(url.searchParams.get('q'), 'getch');
    await waitForResult(page, 'getc fgetc getchar');
    await page.keyboard.press('j');
    assert.equal(await selectedIndex(page), 0);
    await Promise.all([page.waitForURL(/\/m\/TARVIC\/getc$/), page.keyboard.press('Enter')]);
    await done();
  });

  test('Enter on the name of an entry opens it: typed and waited for, typed and sent at once, without JavaScript', async () => {
    for (const [how, javaScriptEnabled, wait] of [['after its results', true, true], ['at once', true, false],
      ['without JavaScript', false, false]]) {
      const { page, done } = await openPage({ javaScriptEnabled });
      await page.goto(server.base + '/');
      await page.focus('#q');
      await page.keyboard.type('strcpy');
      if (wait) await waitForQuery(page, 'strcpy');
      await Promise.all([page.waitForURL(server.base + '/m/TARVIC/strcpy'), page.keyboard.press('Enter')]);
      assert.equal(await page.textContent('article.entry h1.names'), 'strcpy strncpy', how);
      // Back returns to the page the name was typed in: the start page, whose address names
      // the live results once the script drew them.
      await page.goBack();
      assert.ok(['/', '/search'].includes(new URL(page.url()).pathname), `${how}: back at ${page.url()}`);
      if (javaScriptEnabled) assert.equal(await page.inputValue('#q'), 'strcpy', how);
      await done();
    }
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
    assert.match(await page.textContent('div.text'), /strcpy は、src の指す文字列/);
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
          // Enter sends the form: the results, or the entry of a name that one has.
          await page.fill('#q', query);
          await Promise.all([page.waitForNavigation(), page.press('#q', 'Enter')]);
          if (new URL(page.url()).pathname !== '/search') return [page.url()];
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
      const styles = await page.$eval('div.text', (pre) => {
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
      const widths = await page.$eval('div.text', (pre) => {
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

// The rows of a screenshot (a PNG of 8-bit RGB or RGBA, not interlaced, as Chromium writes
// them) as arrays of luminance from 0 to 255.
function pngRows(png) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const size = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + size);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'eight bits a sample');
      assert.equal(body[12], 0, 'not interlaced');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + size;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? line[i - channels] : 0;
      const up = previous[i];
      const upLeft = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    const lum = [];
    for (let x = 0; x < width; x++) {
      const [r, g, b] = line.subarray(x * channels, x * channels + 3);
      lum.push(Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b));
    }
    rows.push(lum);
    previous = line;
  }
  return rows;
}

// The pages a person opens, each at the phone widths.
const PHONE_WIDTHS = [360, 390];
const PHONE_PAGES = ['/', '/search?q=str', '/search?q=%E3%83%8C%E3%83%AB%E6%96%87%E5%AD%97&in=text',
  '/m/TARVIC/strcpy', '/m/TARVIC/fopen', '/m/TARVIC/', '/m/LEAF/', '/n/nosuchname'];

describe('on a phone', () => {
  for (const width of PHONE_WIDTHS) {
    test(`no page is wider than ${width} px; the manual's block scrolls inside itself`, async () => {
      const { page, done } = await openPage({ viewport: { width, height: 800 }, isMobile: true, hasTouch: true });
      for (const address of PHONE_PAGES) {
        await page.goto(server.base + address);
        const { scroll, inner, overflowing } = await page.evaluate(() => ({
          scroll: document.documentElement.scrollWidth, inner: window.innerWidth,
          // Every element that sticks out to the right of the page.
          overflowing: Array.from(document.querySelectorAll('body *'))
            .filter((e) => e.getBoundingClientRect().right > window.innerWidth + 0.5 && !e.closest('div.text, pre.lines, .scroll'))
            .map((e) => e.tagName + (e.id ? '#' + e.id : '')).slice(0, 5),
        }));
        assert.equal(scroll, inner, `${address}: the document is as wide as the viewport (${overflowing})`);
        assert.deepEqual(overflowing, [], `${address}: nothing sticks out`);
      }
      const missing = /status of 404/;  // /n/nosuchname
      // The search button is whole and on the screen.
      await page.goto(server.base + '/');
      const button = await page.locator('#search button[type=submit]').boundingBox();
      assert.ok(button.x >= 0 && button.x + button.width <= width, `the button: ${JSON.stringify(button)}`);
      // strcpy's text is wider than a phone: it scrolls inside its block.
      await page.goto(server.base + '/m/TARVIC/strcpy');
      const pre = await page.$eval('div.text', (e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
      assert.ok(pre.scroll > pre.client, `the block scrolls: ${JSON.stringify(pre)}`);
      await done([missing]);
    });
  }
});

describe('links and the page', () => {
  test('a linked name keeps its underscores visible under the underline', async () => {
    const { page, done } = await openPage({ deviceScaleFactor: 2 });
    await page.goto(server.base + '/search?q=tv_version');
    const link = page.locator('#results a.entry').first();
    assert.equal(await link.textContent(), 'tv_version version');
    // The box of the underscore, in CSS pixels of the page.
    const box = await link.evaluate((a) => {
      const text = a.firstChild;
      const range = document.createRange();
      const at = text.textContent.indexOf('_');
      range.setStart(text, at);
      range.setEnd(text, at + 1);
      const r = range.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height + 8 };
    });
    // The rows that hold ink in the middle of the underscore's columns: the underscore and the
    // underline are two bands, with the link's ground between them.
    const bands = async () => {
      const rows = pngRows(await page.screenshot({ clip: box }));
      const ground = rows[0][0];
      const middle = Math.floor(rows[0].length / 2);
      const inked = rows.map((row) => row.slice(middle - 2, middle + 3).some((v) => Math.abs(v - ground) > 60));
      let count = 0;
      inked.forEach((ink, y) => { if (ink && !inked[y - 1]) count++; });
      return { count, rows: inked.map((ink) => (ink ? '#' : '.')).join('') };
    };
    const apart = await bands();
    assert.equal(apart.count, 2, `the underscore and the underline apart: ${apart.rows}`);
    // The same with the underline where the browser puts it by default: one band, which is
    // the fault this guards against (and shows the count is measured, not assumed).
    await link.evaluate((a) => { a.style.textUnderlineOffset = 'auto'; a.style.textDecorationThickness = 'auto'; });
    const covered = await bands();
    assert.equal(covered.count, 1, `the default underline covers the underscore: ${covered.rows}`);
    await done();
  });

  test('the start page focuses its box; the results are a listbox of options with a live count', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/');
    await page.waitForFunction(() => document.activeElement?.id === 'q', null, { timeout: WAIT_LIMIT_MS });
    await page.keyboard.type('mem');
    await waitForQuery(page, 'mem');
    const roles = await page.evaluate(() => {
      const list = document.getElementById('results');
      const box = document.getElementById('q');
      return {
        list: list.getAttribute('role'),
        options: Array.from(list.children).map((li) => li.getAttribute('role')),
        controls: box.getAttribute('aria-controls'),
        box: box.getAttribute('role'),
        expanded: box.getAttribute('aria-expanded'),
        status: document.getElementById('summary').getAttribute('role'),
        live: document.getElementById('summary').getAttribute('aria-live'),
      };
    });
    assert.deepEqual(roles, { list: 'listbox', options: ['option', 'option'], controls: 'results', box: 'combobox',
      expanded: 'true', status: 'status', live: 'polite' });
    await page.keyboard.press('ArrowDown');
    const active = await page.getAttribute('#q', 'aria-activedescendant');
    assert.equal(await page.getAttribute(`#${active}`, 'aria-selected'), 'true');
    // The same roles on the results page that the server renders.
    await page.goto(server.base + '/search?q=mem');
    assert.deepEqual(await page.$$eval('#results > li', (items) => items.map((li) => li.getAttribute('role'))),
      ['option', 'option']);
    assert.equal(await page.getAttribute('#results', 'role'), 'listbox');
    await done();
  });

  test('a miss offers the closest names; a name copied with its section number finds the name', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/');
    await page.focus('#q');
    await page.keyboard.type('strcpyy');
    await waitForQuery(page, 'strcpyy');
    assert.deepEqual(await resultLines(page), []);
    const closest = await page.$$eval('#closest a', (links) => links.map((a) => `${a.textContent} ${a.getAttribute('href')}`));
    assert.ok(closest.includes('strcpy /n/strcpy'), `Did you mean: ${closest}`);
    assert.match(await page.textContent('#closest'), /^Did you mean: /);
    // A next query takes the suggestion away.
    await page.locator('#q').fill('memcpy(3)');
    await waitForQuery(page, 'memcpy(3)');
    assert.equal(await page.$('#closest'), null);
    assert.deepEqual(await resultLines(page), ['memcpy memmove | TARVIC | メモリ領域をコピーする']);
    // The suggestion is a link to the entry.
    await page.locator('#q').fill('strcpyy');
    await waitForQuery(page, 'strcpyy');
    await Promise.all([page.waitForURL(/\/n\/strcpy$/), page.click('#closest a >> text=strcpy')]);
    assert.equal(await page.textContent('article.entry h1.names'), 'strcpy strncpy');
    await done();
  });

  test('Japanese words for a browser that prefers Japanese, English otherwise', async () => {
    for (const [locale, lang, button, miss] of [
      ['ja-JP', 'ja', '検索', '「zzqq」は見つかりませんでした。'],
      ['en-US', 'en', 'Search', "No results for 'zzqq'."],
    ]) {
      const { page, done } = await openPage({ locale });
      await page.goto(server.base + '/');
      assert.equal(await page.getAttribute('html', 'lang'), lang, locale);
      assert.equal(await page.textContent('#search button[type=submit]'), button, locale);
      // The script's own words follow the page's language.
      await page.focus('#q');
      await page.keyboard.type('zzqq');
      await waitForQuery(page, 'zzqq');
      assert.equal(await page.textContent('#summary'), miss, locale);
      // The manual's text is Japanese on either page.
      await page.goto(server.base + '/m/TARVIC/strcpy');
      assert.equal(await page.getAttribute('div.text', 'lang'), 'ja');
      await done();
    }
  });

  test('the address bar searches varek-web: an OpenSearch description, and ?q= on the start page', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/m/TARVIC/strcpy');
    const href = await page.getAttribute('link[rel=search]', 'href');
    assert.equal(await page.getAttribute('link[rel=search]', 'type'), 'application/opensearchdescription+xml');
    const description = await (await page.request.get(new URL(href, page.url()).href)).text();
    const template = /template="([^"]+)"/.exec(description)[1];
    assert.ok(template.startsWith(server.base + '/'), template);
    await page.goto(template.replace('{searchTerms}', encodeURIComponent('strc')));
    assert.equal(await page.inputValue('#q'), 'strc');
    assert.equal((await resultLines(page)).length, 4);
    await done();
  });

  test('printed: the entry alone, black on white, without the header', async () => {
    const { page, done } = await openPage({ colorScheme: 'dark' });
    await page.goto(server.base + '/m/TARVIC/strcpy');
    await page.emulateMedia({ media: 'print' });
    const look = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return { header: style('header').display, ground: style('html').backgroundColor, ink: style('div.text pre.text').color,
        pre: style('div.text').backgroundColor, link: style('pre.text a.see-also').color };
    });
    assert.deepEqual(look, { header: 'none', ground: 'rgb(255, 255, 255)', ink: 'rgb(0, 0, 0)',
      pre: 'rgb(255, 255, 255)', link: 'rgb(0, 0, 0)' });
    await done();
  });
});

describe('browsing a manual', () => {
  test('the start page links each manual to its entries, in index order', async () => {
    const { page, done } = await openPage();
    await page.goto(server.base + '/');
    await Promise.all([page.waitForURL(/\/m\/TARVIC\/$/), page.click('#manuals a >> text=TARVIC')]);
    const listed = await page.$$eval('#entries > li a.entry', (links) => links.map((a) => a.textContent));
    // The index file's own order, as it stands in TARVIC.MDF.
    const index = new TextDecoder('shift_jis').decode(fs.readFileSync(path.join(process.env.MANUALS, 'TARVIC.MDF')));
    const names = index.split('\r\n').filter((line) => /^ *[0-9]+ +[0-9]+ : /.test(line))
      .map((line) => line.replace(/^ *[0-9]+ +[0-9]+ : /, '').replace(/ - .*$/, ''));
    assert.equal(names.length, 32);
    assert.deepEqual(listed, names);
    // The jump bar goes to the first entry of a letter.
    await page.click('#jump a >> text=S');
    assert.equal(new URL(page.url()).hash, '#e' + names.findIndex((n) => n.startsWith('s')));
    const top = await page.$eval(':target', (e) => e.getBoundingClientRect().top);
    const header = await page.$eval('header', (e) => e.getBoundingClientRect().bottom);
    const height = await page.evaluate(() => window.innerHeight);
    assert.ok(top >= header - 1 && top < height - 20, `the entry is on the screen below the header: ${top} ${header}`);
    await done();
  });

  test('a manual of 2,345 entries: every one over three pages of at most 1,000, the jump bar across pages', async () => {
    const { page, done } = await openPage({ javaScriptEnabled: false });
    await page.goto(server.base + '/m/LEAF/');
    const seen = [];
    for (;;) {
      const names = await page.$$eval('#entries > li a.entry', (links) => links.map((a) => a.textContent));
      assert.ok(names.length <= 1000, `a page holds ${names.length}`);
      seen.push(...names);
      const next = await page.$('#pages-bottom a[rel=next]');
      if (!next) break;
      await Promise.all([page.waitForNavigation(), next.click()]);
    }
    assert.equal(seen.length, 2345);
    assert.deepEqual(seen, Array.from({ length: 2345 }, (_, i) => `leaf${String(i + 1).padStart(4, '0')}`));
    assert.equal(new URL(page.url()).searchParams.get('page'), '3');
    // From the last page, L of the jump bar goes to the first page's first entry.
    await Promise.all([page.waitForNavigation(), page.click('#jump a >> text=L')]);
    assert.equal(new URL(page.url()).search, '?page=1');
    assert.equal(new URL(page.url()).hash, '#e0');
    await done();
  });
});

describe('in w3m', () => {
  const w3m = (address) => spawnSync('w3m', ['-dump', '-cols', '100', server.base + address],
    { encoding: 'utf8', timeout: ACTION_LIMIT_MS });
  test('the start page, a search, an entry and a manual read as text', { skip: spawnSync('w3m', ['-version']).error ? 'no w3m' : false }, () => {
    const cases = [
      // address, what its text shows
      ['/', /TARVIC +TARVIC\.MAN +32/],
      ['/search?q=strc', /4 results[\s\S]*strcpy strncpy TARVIC 文字列をコピーする/],
      // Each section a heading and a block: a text browser sets a blank line between them.
      ['/m/TARVIC/strcpy', /【書式】\n\n? +#include <tvstring\.h>\n +char \*strcpy\(char \*dst, const char \*src\);/],
      ['/m/TARVIC/', /A B C D E F G[\s\S]*abs labs 整数の絶対値を求める/],
      ['/n/strcpyy', /No entry for 'strcpyy'\./],
    ];
    for (const [address, pattern] of cases) {
      const run = w3m(address);
      assert.equal(run.status, 0, `${address}: ${run.stderr}`);
      assert.match(run.stdout, pattern, address);
    }
  });
});

// The pictures of docs/screens/: the start page, a names search, an entry with its outline and
// a text search, light and dark, on a desktop and at 390 px. Each is taken as a person sees
// the page, the live search typed where there is one.
describe('screenshots', () => {
  const shots = [
    // name, address, what to type into the box (or null)
    ['start', '/', null],
    ['results', '/', 'str'],
    ['entry', '/m/TARVIC/strcpy', null],
    ['text', '/search?q=%E3%83%8C%E3%83%AB%E6%96%87%E5%AD%97&in=text', null],
  ];
  for (const [device, viewport] of [['desktop', VIEWPORT], ['phone', { width: 390, height: 844 }]]) {
    for (const colorScheme of ['light', 'dark']) {
      test(`${device}, ${colorScheme}`, async () => {
        const { page, done } = await openPage({ viewport, colorScheme });
        for (const [name, address, typed] of shots) {
          await page.goto(sampleServer.base + address);
          if (typed) {
            await page.locator('#q').pressSequentially(typed);
            await waitForQuery(page, typed);
          }
          await page.screenshot({ path: path.join(process.env.SHOTS, `${name}-${colorScheme}-${device}.png`) });
        }
        await done();
      });
    }
  }
});

describe('the right entry first', () => {
  test('a names search ranks: the name itself, then names that begin with it, then names and descriptions that hold it', async () => {
    for (const javaScriptEnabled of [true, false]) {
      const { page, done } = await openPage({ javaScriptEnabled });
      const shown = async (query) => {
        if (javaScriptEnabled) {
          await page.goto(rankedServer.base + '/');
          await page.focus('#q');
          await page.keyboard.type(query);
          await waitForQuery(page, query);
        } else {
          await page.goto(`${rankedServer.base}/search?q=${encodeURIComponent(query)}`);
        }
        return (await resultLines(page)).map((line) => line.split(' | ')[0]);
      };
      // read's own entry, then the names that hold read, in the manuals' and the index's order.
      assert.deepEqual(await shown('read'),
        ['read', 'fread fwrite', 'pciconfig_read pciconfig_write', 'pread pwrite', 'process_vm_readv']);
      // A one-letter query: names that begin with it before the description that holds it.
      const s = await shown('s');
      const firstNameWith = s.findIndex((n) => !n.split(' ').some((name) => name.startsWith('s')));
      assert.ok(firstNameWith > 5 && s.slice(firstNameWith).every((n) => !n.split(' ').some((name) => name.startsWith('s'))),
        `the names that begin with s come first: ${s.join(', ')}`);
      assert.ok(s.indexOf('a64l l64a') > firstNameWith, 'a64l, whose description holds s, after them');
      // Hiragana finds what katakana finds.
      assert.deepEqual(await shown('こぴー'), await shown('コピー'));
      await done();
    }
  });

  test('memcpy(3) from strcpy\'s see-also shows memcpy\'s own entry first, the overview after it, marked', async () => {
    const { page, done } = await openPage();
    await page.goto(rankedServer.base + '/m/UNIX/strcpy');
    await Promise.all([page.waitForURL(/\/m\/UNIX\/memcpy$/), page.click('a.see-also >> text=memcpy(3)')]);
    const articles = await page.$$eval('article.entry', (all) => all.map((a) => ({
      names: a.querySelector('h1.names').textContent,
      overview: a.querySelector('p.overview')?.textContent ?? null,
      top: a.getBoundingClientRect().top,
    })));
    assert.deepEqual(articles.map((a) => [a.names, a.overview]), [
      ['memcpy', null],
      ['bcmp bcopy bzero memccpy memchr memcmp memcpy memmove memset', 'Overview: lists memcpy among 9 names'],
    ]);
    assert.ok(articles[0].top < 200, `memcpy's own entry is on the screen at once: ${articles[0].top}`);
    assert.match(await page.textContent('article.entry >> nth=0'), /void \*memcpy\(void \*dest, const void \*src, size_t n\);/);
    await done();
  });
});

describe('an entry\'s sections', () => {
  test('the outline links to each heading, a heading element; its anchor scrolls below the header', async () => {
    const { page, done } = await openPage({ viewport: { width: 1000, height: 400 } });
    await page.goto(rankedServer.base + '/m/UNIX/strcpy');
    const outline = await page.$$eval('nav.outline a', (links) => links.map((a) => a.textContent));
    assert.deepEqual(outline, ['【名前】', '【書式】', '【解説】', '【使用例】', '【関連項目】']);
    const headings = await page.$$eval('div.text h2', (all) => all.map((h) => h.textContent.trim()));
    assert.deepEqual(headings, outline);
    await page.click('nav.outline a >> text=【関連項目】');
    assert.equal(decodeURIComponent(new URL(page.url()).hash), '#関連項目');
    const { top, header, scrolled, end } = await page.evaluate(() => ({
      top: document.querySelector(':target').getBoundingClientRect().top,
      header: document.querySelector('header').getBoundingClientRect().bottom,
      scrolled: window.scrollY,
      end: document.documentElement.scrollHeight - window.innerHeight,
    }));
    // Right below the header, or as near as the end of the page lets it come.
    assert.ok(scrolled > 0 && top >= header - 1 && (top < header + 60 || scrolled >= end - 1),
      `the heading stands below the header: ${top} ${header} ${scrolled} ${end}`);
    // The columns of the manual are kept across the sections: the block reads as the text.
    const text = await page.$eval('div.text', (block) => {
      const copy = block.cloneNode(true);
      copy.querySelectorAll('button').forEach((button) => button.remove());
      return copy.textContent;
    });
    assert.match(text, /\n【書式】\n  #include <string\.h>\n  char \*strcpy\(char \*dest, const char \*src\);\n/);
    await done();
  });

  test('copy puts the synopsis, and an example, on the clipboard without the entry\'s indentation', async () => {
    const { page, done } = await openPage({ permissions: ['clipboard-read', 'clipboard-write'] });
    await page.goto(rankedServer.base + '/m/UNIX/strcpy');
    const buttons = await page.$$eval('button.copy', (all) => all.map((b) => b.closest('section').id));
    assert.deepEqual(buttons, ['書式', '使用例'], 'the synopsis and the example have copy buttons');
    for (const [section, expected] of [
      ['書式', '#include <string.h>\nchar *strcpy(char *dest, const char *src);\nchar *stpcpy(char *dest, const char *src);\n'],
      ['使用例', 'char buf[8];\nstrcpy(buf, "abc");\n'],
    ]) {
      await page.click(`section[id="${section}"] button.copy`);
      await page.waitForFunction((id) => document.getElementById(id).querySelector('button.copy').textContent === 'Copied',
        section, { timeout: WAIT_LIMIT_MS });
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), expected, section);
    }
    await done();
  });
});

describe('text results', () => {
  const phrase = '十分な大きさでなければならない';
  test('a phrase over a wrapped line: both lines shown and marked, the entry opened at the first match', async () => {
    for (const javaScriptEnabled of [true, false]) {
      const { page, done } = await openPage({ javaScriptEnabled, viewport: { width: 1000, height: 300 } });
      if (javaScriptEnabled) {
        await page.goto(rankedServer.base + '/');
        await page.selectOption('#in', 'text');
        await page.focus('#q');
        await page.keyboard.insertText(phrase);
        await waitForQuery(page, phrase);
      } else {
        await page.goto(`${rankedServer.base}/search?in=text&q=${encodeURIComponent(phrase)}`);
      }
      const results = await page.$$eval('#results > li.result', (items) => items.map((item) => ({
        names: item.querySelector('a.entry').textContent,
        lines: item.querySelector('pre.lines')?.textContent,
        marks: Array.from(item.querySelectorAll('pre.lines mark')).map((m) => m.textContent),
      })));
      assert.deepEqual(results, [{
        names: 'strcpy stpcpy',
        lines: '  src の文字列を dest にコピーする。dest は コピーを受け取るのに十分な大きさでなければ\n  ならない。\n',
        marks: ['十分な大きさでなければ', 'ならない'],
      }], javaScriptEnabled ? 'live' : 'the results page');
      // The entry page marks the match on both lines and opens at it.
      await Promise.all([page.waitForURL(/\/m\/UNIX\/strcpy\?hl=.*#match$/), page.click('#results a.entry')]);
      assert.deepEqual(await page.$$eval('div.text mark', (marks) => marks.map((m) => m.textContent)),
        ['十分な大きさでなければ', 'ならない']);
      const { top, bottom, header } = await page.evaluate(() => {
        const r = document.getElementById('match').getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, header: document.querySelector('header').getBoundingClientRect().bottom };
      });
      assert.ok(top >= header && bottom <= 300, `the first match is on the screen below the header: ${top} ${header}`);
      await done();
    }
  });

  test('at most three lines an entry, and a count of the rest', async () => {
    const { page, done } = await openPage();
    await page.goto(`${rankedServer.base}/search?in=text&q=${encodeURIComponent('バイト列を扱う')}`);
    const item = page.locator('#results > li.result').first();
    assert.equal(await item.locator('a.entry').textContent(), 'bcmp bcopy bzero memccpy memchr memcmp memcpy memmove memset');
    assert.equal(await item.locator('pre.lines mark').count(), 3);
    assert.equal(await item.locator('.more-lines').textContent(), '117 more lines');
    await done();
  });
});
