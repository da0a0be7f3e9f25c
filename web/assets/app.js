// The page's script: searches as the user types and moves through the results with the keys.
// Every page works without it (the form submits to /search, the results and entries are
// server-rendered links); this only makes it live. Text is set with textContent and DOM calls
// alone, never parsed as HTML, and the only requests go to this server's /api/search.
'use strict';

(() => {
  // The page path whose results the script keeps in the address bar (reload, back).
  const SEARCH_PATH = '/search';
  const API_PATH = '/api/search';

  // The words the script writes, in the page's language (the server chose it).
  const WORDS = {
    en: {
      noResults: (query) => `No results for '${query}'.`,
      results: (n) => (n === 1 ? '1 result' : `${n.toLocaleString('en')} results`),
      shown: (count, shown) => `${count}, 1\u2013${shown} shown`,
      textResults: (shown, more) => `Results 1\u2013${shown}` + (more ? ' (more follow)' : ''),
      next: 'Next',
      moreLines: (n) => (n === 1 ? '1 more line' : `${n.toLocaleString('en')} more lines`),
      didYouMean: 'Did you mean:',
      tooLong: 'The query is too long.',
      failed: (status) => `The search failed (HTTP ${status}).`,
      noAnswer: 'The search failed: no answer from the server.',
      copy: 'Copy',
      copied: 'Copied',
      copyFailed: 'Copy failed',
      keys: 'Keys',
      keyHelp: ['search box', 'move through the results', 'open the result', 'clear the search', 'show these keys'],
    },
    ja: {
      noResults: (query) => `「${query}」は見つかりませんでした。`,
      results: (n) => `${n.toLocaleString('en')} 件`,
      shown: (count, shown) => `${count}, 1\u2013${shown} 件を表示`,
      textResults: (shown, more) => `結果 1\u2013${shown}` + (more ? ' (続きあり)' : ''),
      next: '次へ',
      moreLines: (n) => `ほか ${n.toLocaleString('en')} 行`,
      didYouMean: 'もしかして:',
      tooLong: '問い合わせが長すぎます。',
      failed: (status) => `検索できませんでした (HTTP ${status})。`,
      noAnswer: '検索できませんでした: サーバーが応答しません。',
      copy: 'コピー',
      copied: 'コピーしました',
      copyFailed: 'コピーできませんでした',
      keys: 'キー',
      keyHelp: ['検索欄へ', '結果を移動', '結果を開く', '検索を消す', 'このキー一覧'],
    },
  };
  const words = WORDS[document.documentElement.lang] || WORDS.en;

  const form = document.getElementById('search');
  const box = document.getElementById('q');
  const scope = document.getElementById('in');
  const manualChoice = document.getElementById('m');
  const keys = keyHelp();
  const main = document.querySelector('main');
  if (!form || !box || !main) return;

  // The help of the keys, shown by "?": made here, since the keys are the script's (a page
  // without it, as in a text browser, has no use for it).
  function keyHelp() {
    const help = document.createElement('div');
    help.id = 'keys';
    help.hidden = true;
    const title = document.createElement('h2');
    title.textContent = words.keys;
    const list = document.createElement('dl');
    // The keys of each line of the help, and those that do the same outside the box.
    const lines = [[['/'], []], [['\u2191', '\u2193'], ['k', 'j']], [['Enter'], []], [['Esc'], []], [['?'], []]];
    const kbds = (names) => names.flatMap((name, i) => {
      const kbd = document.createElement('kbd');
      kbd.textContent = name;
      return i > 0 ? [' ', kbd] : [kbd];
    });
    lines.forEach(([main, outside], i) => {
      const term = document.createElement('dt');
      term.append(...kbds(main));
      if (outside.length) term.append(' (', ...kbds(outside), ')');
      const description = document.createElement('dd');
      description.textContent = words.keyHelp[i];
      list.append(term, description);
    });
    help.append(title, list);
    document.body.append(help);
    return help;
  }

  // The state of the live search: the request in flight (aborted by the next one), whether
  // an input method is composing, and the query the results show.
  const live = { request: null, composing: false, shown: null, exact: null };

  function searchScope() {
    return scope ? scope.value : 'names';
  }

  // The search's parameters as the form would send them: q, in, and m when a manual is chosen.
  function searchParams(query, where) {
    const params = new URLSearchParams({ q: query, in: where });
    if (manualChoice && manualChoice.value) params.set('m', manualChoice.value);
    return params;
  }

  // What the results show: the query, the scope and the manual chosen.
  function searchKey(query, where) {
    return searchParams(query, where).toString();
  }

  // True when the key goes to a field that types text (the box, a select, an editable area).
  function inField(target) {
    if (!(target instanceof Element)) return false;
    return target.matches('input, textarea, select, [contenteditable=""], [contenteditable="true"]');
  }

  function resultList() {
    return document.getElementById('results');
  }

  // The results list and the summary before it, created at the top of main on the pages the
  // server rendered without them (an entry page). The list is the box's listbox; the summary
  // is a live region, so that a screen reader says the count.
  function ensureResults() {
    let list = resultList();
    if (!list) {
      list = document.createElement('ol');
      list.id = 'results';
      list.setAttribute('role', 'listbox');
      list.setAttribute('aria-label', box.getAttribute('aria-label') || 'Search');
      list.dataset.live = 'created';
      main.prepend(list);
    }
    let summary = document.getElementById('summary');
    if (!summary) {
      summary = document.createElement('p');
      summary.id = 'summary';
      summary.setAttribute('role', 'status');
      summary.setAttribute('aria-live', 'polite');
      summary.dataset.live = 'created';
      list.before(summary);
    }
    return { list, summary };
  }

  // Removes the next page link and the closest names of a miss, which belong to the results
  // shown before.
  function removeNext() {
    for (const id of ['next', 'closest']) {
      const node = document.getElementById(id);
      if (node && (id === 'next' || node.tagName === 'P')) node.remove();
    }
  }

  // The closest names of a miss as links after the summary ("Did you mean: a, b").
  function closestNames(closest, summary) {
    const names = Array.isArray(closest) ? closest.filter((c) => c && typeof c.name === 'string') : [];
    if (names.length === 0) return;
    const line = document.createElement('p');
    line.id = 'closest';
    line.append(words.didYouMean);
    names.forEach((c, i) => {
      const link = document.createElement('a');
      const url = new URL(String(c.url), location.href);
      link.href = url.origin === location.origin ? url.pathname + url.search : '/n/' + encodeURIComponent(c.name);
      link.textContent = c.name;
      line.append(i === 0 ? ' ' : ', ', link);
    });
    summary.after(line);
  }

  // Empties the results, the summary and the next page link; what the script created itself
  // on an entry page is removed again, so that the page looks as the server sent it.
  function clearResults() {
    const list = resultList();
    const summary = document.getElementById('summary');
    removeNext();
    for (const node of [list, summary]) {
      if (!node) continue;
      if (node.dataset.live === 'created') node.remove();
      else if (node === list) node.replaceChildren();
      else node.textContent = '';
    }
    box.setAttribute('aria-expanded', 'false');
    box.removeAttribute('aria-activedescendant');
    live.shown = null;
    live.exact = null;
  }

  function resultItem(result, index) {
    const item = document.createElement('li');
    item.className = 'result';
    item.setAttribute('role', 'option');
    item.id = `r${index}`;
    const link = document.createElement('a');
    link.className = 'entry';
    link.href = result.url;
    link.textContent = result.names;
    const manual = document.createElement('span');
    manual.className = 'manual';
    manual.textContent = result.manual;
    const desc = document.createElement('span');
    desc.className = 'desc';
    desc.lang = 'ja';
    desc.textContent = result.description;
    item.append(link, ' ', manual, ' ', desc);
    // A text result's lines that hold the match, the match marked, and the count of the rest.
    if (Array.isArray(result.lines) && result.lines.length > 0) {
      const lines = document.createElement('pre');
      lines.className = 'lines';
      lines.lang = 'ja';
      for (const line of result.lines) {
        for (const piece of Array.isArray(line) ? line : []) {
          const text = String(piece.text ?? '');
          if (piece.mark) {
            const mark = document.createElement('mark');
            mark.textContent = text;
            lines.append(mark);
          } else {
            lines.append(text);
          }
        }
        lines.append('\n');
      }
      item.append(lines);
    }
    if (Number.isInteger(result.more_lines) && result.more_lines > 0) {
      const more = document.createElement('span');
      more.className = 'more-lines';
      more.textContent = words.moreLines(result.more_lines);
      item.append(more);
    }
    return item;
  }

  // The page of results that follows, as the HTML page of the same query (the JSON's next
  // link names the API; a click should open a page).
  function nextPageLink(apiNext) {
    const url = new URL(apiNext, location.href);
    if (url.origin !== location.origin) return null;
    const link = document.createElement('a');
    link.id = 'next';
    link.href = SEARCH_PATH + url.search;
    link.textContent = words.next;
    return link;
  }

  // |address| when it names a page of this server (its path and query), else null.
  function samePage(address) {
    if (typeof address !== 'string') return null;
    const url = new URL(address, location.href);
    return url.origin === location.origin ? url.pathname + url.search : null;
  }

  function pageUrl(query, where) {
    return SEARCH_PATH + '?' + searchParams(query, where).toString();
  }

  // The summary in the search page's words, for the first page of results: a names search
  // knows its total ("N results", ", 1–200 shown" when there are more); a text search
  // stops at a page ("Results 1–N", " (more follow)").
  function summaryText(data, shown, query) {
    if (shown === 0) return words.noResults(query);
    if (Number.isInteger(data.total)) {
      const count = words.results(data.total);
      return data.total > shown ? words.shown(count, shown) : count;
    }
    return words.textResults(shown, Boolean(data.next));
  }

  function render(data, query, where) {
    const { list, summary } = ensureResults();
    const results = Array.isArray(data.results) ? data.results : [];
    list.replaceChildren(...results.map(resultItem));
    removeNext();
    summary.textContent = summaryText(data, results.length, query);
    if (results.length === 0) closestNames(data.closest, summary);
    if (data.next) {
      const next = nextPageLink(data.next);
      if (next) list.after(next);
    }
    box.setAttribute('aria-expanded', results.length > 0 ? 'true' : 'false');
    box.removeAttribute('aria-activedescendant');
    live.shown = searchKey(query, where);
    live.exact = samePage(data.exact);
    // On the home and search pages the address names the query shown, so that a reload or
    // coming back from an entry shows the same results.
    if (location.pathname === '/' || location.pathname === SEARCH_PATH) {
      history.replaceState(history.state, '', pageUrl(query, where));
      document.title = `${query} - varek`;
    }
  }

  function showError(message) {
    const { list, summary } = ensureResults();
    list.replaceChildren();
    removeNext();
    summary.textContent = message;
    box.setAttribute('aria-expanded', 'false');
    live.shown = null;
  }

  // The message for an answer that is not the JSON of a search.
  function failure(status) {
    if (status === 414) return words.tooLong;
    return words.failed(status);
  }

  function cancelPending() {
    if (live.request) live.request.abort();
    live.request = null;
  }

  // Searches what the box holds at once: each key sends its search, and the one still in
  // flight is aborted, so the results drawn are always the last query's and come as soon as
  // the server answers (no wait after a key).
  async function search() {
    const query = box.value;
    const where = searchScope();
    cancelPending();
    if (query.trim() === '') {
      clearResults();
      leaveSearchAddress();
      return;
    }
    if (live.shown === searchKey(query, where)) return;
    const request = new AbortController();
    live.request = request;
    const params = searchParams(query, where);
    try {
      const response = await fetch(API_PATH + '?' + params.toString(), {
        signal: request.signal,
        headers: { Accept: 'application/json' },
      });
      const json = (response.headers.get('Content-Type') || '').startsWith('application/json');
      const data = json ? await response.json() : {};
      if (request.signal.aborted) return;
      if (!response.ok || !json || typeof data.error === 'string') {
        showError(typeof data.error === 'string' ? data.error : failure(response.status));
      } else {
        render(data, query, where);
      }
    } catch (error) {
      if (request.signal.aborted) return;
      showError(words.noAnswer);
    } finally {
      if (live.request === request) live.request = null;
    }
  }

  box.addEventListener('input', (event) => {
    if (live.composing || event.isComposing) return;
    search();
  });
  box.addEventListener('compositionstart', () => {
    live.composing = true;
    cancelPending();
  });
  box.addEventListener('compositionend', () => {
    live.composing = false;
    search();
  });
  for (const choice of [scope, manualChoice]) {
    if (choice) choice.addEventListener('change', () => { live.shown = null; search(); });
  }

  // The selection through the results: the class "selected" and aria-selected on one item.
  function items() {
    const list = resultList();
    return list ? Array.from(list.querySelectorAll(':scope > li.result')) : [];
  }

  function selectedIndex(all) {
    return all.findIndex((item) => item.classList.contains('selected'));
  }

  function select(all, index) {
    for (const item of all) {
      item.classList.remove('selected');
      item.removeAttribute('aria-selected');
    }
    const item = all[index];
    item.classList.add('selected');
    item.setAttribute('aria-selected', 'true');
    if (item.id) box.setAttribute('aria-activedescendant', item.id);
    item.scrollIntoView({ block: 'nearest' });
  }

  // Moves the selection one item down (+1) or up (-1); from no selection, down takes the
  // first and up the last. Returns false when there is nothing to move through.
  function move(step) {
    const all = items();
    if (all.length === 0) return false;
    const current = selectedIndex(all);
    let index;
    if (current < 0) index = step > 0 ? 0 : all.length - 1;
    else index = Math.min(all.length - 1, Math.max(0, current + step));
    select(all, index);
    return true;
  }

  // Opens the selected result; with none selected, the entry of the name in the box when the
  // results shown are the box's and an entry has that name (the form would ask the server the
  // same). Returns false when Enter is left to the form.
  function openSelected() {
    const all = items();
    const current = selectedIndex(all);
    if (current < 0) {
      if (!live.exact || live.shown !== searchKey(box.value, searchScope())) return false;
      location.assign(live.exact);
      return true;
    }
    const link = all[current].querySelector('a.entry');
    if (!link) return false;
    location.assign(link.href);
    return true;
  }

  function toggleKeys(show) {
    if (!keys) return;
    keys.hidden = !(show === undefined ? keys.hidden : show);
  }

  // With the search cleared, the search page's address becomes the home page's, which shows
  // what the page shows now (no results).
  function leaveSearchAddress() {
    if (location.pathname === SEARCH_PATH) history.replaceState(history.state, '', '/');
  }

  function clearAll() {
    cancelPending();
    box.value = '';
    clearResults();
    leaveSearchAddress();
  }

  document.addEventListener('keydown', (event) => {
    if (event.isComposing || event.keyCode === 229) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const typing = inField(event.target);
    const inBox = event.target === box;
    let handled = true;
    switch (event.key) {
      case '/':
        if (typing) handled = false;
        else { box.focus(); box.select(); }
        break;
      case '?':
        if (typing) handled = false;
        else toggleKeys();
        break;
      case 'ArrowDown':
        handled = (inBox || !typing) && move(1);
        break;
      case 'ArrowUp':
        handled = (inBox || !typing) && move(-1);
        break;
      case 'j':
        handled = !typing && move(1);
        break;
      case 'k':
        handled = !typing && move(-1);
        break;
      case 'Enter':
        // A link or button with the focus keeps its own Enter; so does the box with nothing
        // selected (the form submits).
        handled = (inBox || !typing) && !(event.target instanceof HTMLAnchorElement) &&
          !(event.target instanceof HTMLButtonElement) && openSelected();
        break;
      case 'Escape':
        if (keys && !keys.hidden) toggleKeys(false);
        else if (inBox || !typing) clearAll();
        else handled = false;
        break;
      default:
        handled = false;
    }
    if (handled) event.preventDefault();
  });

  // Copy buttons on the sections the server marks with data-copy (the synopsis, each example):
  // the section's lines as plain text, without the indentation that all of them share, which
  // is the entry's and not the code's.
  const COPIED_MS = 1500;

  function dedent(text) {
    const lines = text.replace(/\n+$/, '').split('\n');
    const indents = lines.filter((line) => line.trim() !== '').map((line) => /^[ \t\u3000]*/.exec(line)[0].length);
    const common = indents.length ? Math.min(...indents) : 0;
    return lines.map((line) => line.slice(common).replace(/[ \t\u3000]+$/, '')).join('\n') + '\n';
  }

  async function copyText(text) {
    if (navigator.clipboard && window.isSecureContext) {
      await navigator.clipboard.writeText(text);
      return;
    }
    // Without the clipboard interface (a page not served from the loopback): a selection.
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.className = 'copy-source';
    document.body.append(area);
    area.select();
    const copied = document.execCommand('copy');
    area.remove();
    if (!copied) throw new Error('copy refused');
  }

  for (const section of document.querySelectorAll('[data-copy]')) {
    const block = section.querySelector('pre');
    const heading = section.querySelector('h2, h3');
    if (!block || !heading) continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'copy';
    button.textContent = words.copy;
    button.setAttribute('aria-label', `${words.copy}: ${heading.textContent.trim()}`);
    button.addEventListener('click', async () => {
      let said = words.copied;
      try {
        await copyText(dedent(block.textContent));
      } catch (error) {
        said = words.copyFailed;
      }
      button.textContent = said;
      setTimeout(() => { button.textContent = words.copy; }, COPIED_MS);
    });
    heading.after(button);
  }

  // A click outside the key help closes it.
  document.addEventListener('click', (event) => {
    if (keys && !keys.hidden && !keys.contains(event.target)) toggleKeys(false);
  });
})();
