// The page's script: searches as the user types and moves through the results with the keys.
// Every page works without it (the form submits to /search, the results and entries are
// server-rendered links); this only makes it live. Text is set with textContent and DOM calls
// alone, never parsed as HTML, and the only requests go to this server's /api/search.
'use strict';

(() => {
  // Wait this long after the last key before a search is sent.
  const DEBOUNCE_MS = 100;
  // The page path whose results the script keeps in the address bar (reload, back).
  const SEARCH_PATH = '/search';
  const API_PATH = '/api/search';

  const form = document.getElementById('search');
  const box = document.getElementById('q');
  const scope = document.getElementById('in');
  const keys = document.getElementById('keys');
  const main = document.querySelector('main');
  if (!form || !box || !main) return;

  // The state of the live search: the pending timer, the request in flight (aborted by the
  // next one), whether an input method is composing, and the query the results show.
  const live = { timer: 0, request: null, composing: false, shown: null };

  function searchScope() {
    return scope ? scope.value : 'names';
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
  // server rendered without them (an entry page).
  function ensureResults() {
    let list = resultList();
    if (!list) {
      list = document.createElement('ol');
      list.id = 'results';
      list.dataset.live = 'created';
      main.prepend(list);
    }
    let summary = document.getElementById('summary');
    if (!summary) {
      summary = document.createElement('p');
      summary.id = 'summary';
      summary.dataset.live = 'created';
      list.before(summary);
    }
    return { list, summary };
  }

  function removeNext() {
    const next = document.getElementById('next');
    if (next) next.remove();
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
    live.shown = null;
  }

  function resultItem(result) {
    const item = document.createElement('li');
    item.className = 'result';
    const link = document.createElement('a');
    link.className = 'entry';
    link.href = result.url;
    link.textContent = result.names;
    const manual = document.createElement('span');
    manual.className = 'manual';
    manual.textContent = result.manual;
    const desc = document.createElement('span');
    desc.className = 'desc';
    desc.textContent = result.description;
    item.append(link, ' ', manual, ' ', desc);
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
    link.textContent = 'Next';
    return link;
  }

  function pageUrl(query, where) {
    const params = new URLSearchParams({ q: query, in: where });
    return SEARCH_PATH + '?' + params.toString();
  }

  // The summary in the search page's words, for the first page of results: a names search
  // knows its total ("N results", ", 1–200 shown" when there are more); a text search
  // stops at a page ("Results 1–N", " (more follow)").
  function summaryText(data, shown, query) {
    if (shown === 0) return `No results for '${query}'.`;
    if (Number.isInteger(data.total)) {
      const count = data.total === 1 ? '1 result' : `${data.total} results`;
      return data.total > shown ? `${count}, 1\u2013${shown} shown` : count;
    }
    return `Results 1\u2013${shown}` + (data.next ? ' (more follow)' : '');
  }

  function render(data, query, where) {
    const { list, summary } = ensureResults();
    const results = Array.isArray(data.results) ? data.results : [];
    list.replaceChildren(...results.map(resultItem));
    removeNext();
    summary.textContent = summaryText(data, results.length, query);
    if (data.next) {
      const next = nextPageLink(data.next);
      if (next) list.after(next);
    }
    live.shown = query + '\n' + where;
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
    live.shown = null;
  }

  // The message for an answer that is not the JSON of a search.
  function failure(status) {
    if (status === 414) return 'The query is too long.';
    return `The search failed (HTTP ${status}).`;
  }

  function cancelPending() {
    clearTimeout(live.timer);
    live.timer = 0;
    if (live.request) live.request.abort();
    live.request = null;
  }

  async function search() {
    const query = box.value;
    const where = searchScope();
    cancelPending();
    if (query.trim() === '') {
      clearResults();
      leaveSearchAddress();
      return;
    }
    if (live.shown === query + '\n' + where) return;
    const request = new AbortController();
    live.request = request;
    const params = new URLSearchParams({ q: query, in: where });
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
      showError('The search failed: no answer from the server.');
    } finally {
      if (live.request === request) live.request = null;
    }
  }

  function schedule() {
    clearTimeout(live.timer);
    live.timer = setTimeout(search, DEBOUNCE_MS);
  }

  box.addEventListener('input', (event) => {
    if (live.composing || event.isComposing) return;
    schedule();
  });
  box.addEventListener('compositionstart', () => {
    live.composing = true;
    cancelPending();
  });
  box.addEventListener('compositionend', () => {
    live.composing = false;
    schedule();
  });
  if (scope) scope.addEventListener('change', () => { live.shown = null; schedule(); });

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

  function openSelected() {
    const all = items();
    const current = selectedIndex(all);
    if (current < 0) return false;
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

  // A click outside the key help closes it.
  document.addEventListener('click', (event) => {
    if (keys && !keys.hidden && !keys.contains(event.target)) toggleKeys(false);
  });
})();
