/* What the main page learnt of each replay, kept between starts: the row's
   summary (map, length, result, the names the search looks at), keyed by the
   file's path and the time the list gives it, so that an unchanged library is
   not read again. The store is the page's own localStorage; whatever is in it
   is checked entry by entry, and what does not look right is dropped. */
'use strict';

(function (page) {
  const STORE_KEY = 'tamblin.replaySummaries';
  // A bound on the store: beyond it the entries learnt longest ago go first.
  const MAX_ENTRIES = 20000;
  const MAX_TEXT = 4096;
  const SAVE_DELAY_MS = 1000;

  let entries = null; // Map path -> { t: file time, s: summary }, oldest first
  let saveTimer = 0;

  const isText = (v) => typeof v === 'string' && v.length <= MAX_TEXT;

  function validSummary(s) {
    return (
      s !== null &&
      typeof s === 'object' &&
      isText(s.map) &&
      typeof s.length === 'number' &&
      Number.isFinite(s.length) &&
      s.length >= -1 &&
      (s.result === '' || s.result === 'win' || s.result === 'loss') &&
      isText(s.find)
    );
  }

  function load() {
    entries = new Map();
    let stored = null;
    try {
      stored = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
    } catch (e) {
      /* an unreadable store starts empty */
    }
    if (!stored || typeof stored !== 'object' || !Array.isArray(stored.entries)) return;
    for (const e of stored.entries.slice(-MAX_ENTRIES)) {
      if (!Array.isArray(e) || !isText(e[0]) || !e[0] || !isText(e[1]) || !validSummary(e[2])) continue;
      const s = e[2];
      entries.set(e[0], { t: e[1], s: { map: s.map, length: s.length, result: s.result, find: s.find } });
    }
  }

  function all() {
    if (!entries) load();
    return entries;
  }

  /* The summary kept for this file at this time, or null. */
  function get(path, time) {
    const e = all().get(path);
    return e && e.t === time ? e.s : null;
  }

  function put(path, time, summary) {
    const map = all();
    map.delete(path);
    map.set(path, { t: time, s: summary });
    while (map.size > MAX_ENTRIES) map.delete(map.keys().next().value);
    scheduleSave();
  }

  function drop(path) {
    if (all().delete(path)) scheduleSave();
  }

  // Writing the whole store costs as much as the library is long: one write
  // for a burst of answers, not one per answer.
  function scheduleSave() {
    if (saveTimer) return;
    saveTimer = setTimeout(save, SAVE_DELAY_MS);
  }

  function save() {
    clearTimeout(saveTimer);
    saveTimer = 0;
    if (!entries) return;
    for (;;) {
      const list = [];
      for (const [path, e] of entries) list.push([path, e.t, e.s]);
      try {
        localStorage.setItem(STORE_KEY, JSON.stringify({ entries: list }));
        return;
      } catch (err) {
        // Over the storage's quota: keep the newer half.
        if (entries.size < 2) return;
        const keys = Array.from(entries.keys());
        for (const k of keys.slice(0, keys.length >> 1)) entries.delete(k);
      }
    }
  }

  window.addEventListener('pagehide', function () {
    if (saveTimer) save();
  });

  page.summaryCache = { get, put, drop, save };
})(window.MainPage);
