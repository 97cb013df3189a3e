/* The main page's replay list: the rows from "get_local_video_list" and
   "notifyReplayAdd", the search box, the sort buttons, the selection and the
   list's keys. Only the rows in view (and a few around them) are drawn, each at
   its place in a box as tall as the whole list, so that a library of thousands
   shows at once and a row filled by its match data costs the same however long
   the list is. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state, str, mapOf, lengthOf, resultOf } = page;

  // Every row is this tall with the gap under it (index.css: .row).
  const ROW_STRIDE = 62;
  const LIST_PADDING = 6;
  // Rows drawn beyond the view on either side, so that a scroll shows no gap.
  const OVERDRAW = 6;
  const collator = new Intl.Collator();
  let spacer = null;
  const drawn = new Set(); // records whose row is in the document
  // The list's scroll position and height as last seen: reading them from the
  // element would lay the page out again on every answer.
  const view = { top: 0, height: 0 };

  function wireList() {
    const ui = page.ui;
    document.getElementById('btn-download-link').addEventListener('click', () => page.downloadReplayLink());
    ui.search.addEventListener('input', function () {
      state.search = this.value.trim();
      applyOrder();
    });
    ui.search.addEventListener('keydown', function (ev) {
      if (ev.key === 'Escape' && this.value) {
        ev.preventDefault();
        ev.stopPropagation();
        this.value = '';
        state.search = '';
        applyOrder();
      }
    });
    for (const btn of document.querySelectorAll('.sort-btn')) {
      btn.addEventListener('click', function () {
        const key = this.dataset.sort;
        if (state.sort.key === key) {
          state.sort.dir = state.sort.dir === 'asc' ? 'desc' : 'asc';
        } else {
          state.sort = { key, dir: key === 'map' ? 'asc' : 'desc' };
        }
        renderSortButtons();
        applyOrder();
      });
    }
    ui.list.addEventListener('click', function (ev) {
      const row = ev.target.closest('.row');
      if (row) select(row.dataset.path, false);
    });
    spacer = TB.el('div', { class: 'list-spacer' });
    ui.list.append(spacer);
    let drawPending = false;
    new ResizeObserver(function () {
      view.height = ui.list.clientHeight;
      drawRows();
      page.pumpDetails();
    }).observe(ui.list);
    ui.list.addEventListener('scroll', function () {
      hidePathTip();
      view.top = ui.list.scrollTop;
      if (drawPending) return;
      drawPending = true;
      requestAnimationFrame(function () {
        drawPending = false;
        drawRows();
        // Rows scrolled into view are read before the rest.
        page.pumpDetails();
      });
    });
    document.addEventListener('keydown', onListKeys);
    wirePathTip(ui.list);
  }

  /* A row's full path, named in the page like the caption's controls: a
     desktop tooltip is a window of its own, which stays after the window
     loses the focus, outlives its row and pops up over the rows a keyboard
     scroll brings under a still pointer. Only a move of the pointer itself
     names a row; leaving the list, a scroll, a key, a press, the row's going
     or moving, and the window's losing the focus put the name away. */
  const TIP_DELAY_MS = 500;
  const pathTip = { el: null, rec: null, at: -1, timer: 0, x: NaN, y: NaN, away: false };

  function wirePathTip(list) {
    pathTip.el = TB.el('div', { class: 'row-tip', role: 'tooltip', hidden: true });
    document.body.append(pathTip.el);
    list.addEventListener('pointermove', function (ev) {
      // The rows moving under a still pointer send moves of their own.
      if (ev.clientX === pathTip.x && ev.clientY === pathTip.y) return;
      pathTip.x = ev.clientX;
      pathTip.y = ev.clientY;
      const row = ev.target instanceof Element ? ev.target.closest('.row') : null;
      const rec = row ? state.byPath.get(row.dataset.path) : null;
      if (rec && rec === pathTip.rec) return;
      hidePathTip();
      if (!rec || pathTip.away) return;
      pathTip.rec = rec;
      pathTip.at = rec.drawnAt;
      pathTip.timer = setTimeout(showPathTip, TIP_DELAY_MS);
    });
    for (const name of ['pointerleave', 'pointerdown', 'wheel']) list.addEventListener(name, hidePathTip);
    document.addEventListener('keydown', hidePathTip, true);
    // Another window (the sign-in window, a chooser, a menu) took the focus.
    window.addEventListener('blur', function () {
      pathTip.away = true;
      hidePathTip();
    });
    window.addEventListener('focus', () => (pathTip.away = false));
  }

  function showPathTip() {
    pathTip.timer = 0;
    const rec = pathTip.rec;
    if (!rec || !rec.el || !rec.el.isConnected || pathTip.away) return hidePathTip();
    const tip = pathTip.el;
    tip.textContent = '';
    tip.append(...page.isolatedNodes(page.shownPath(rec.path)));
    tip.hidden = false;
    const row = rec.el.getBoundingClientRect();
    const left = Math.min(pathTip.x + 12, window.innerWidth - tip.offsetWidth - 8);
    const below = row.bottom + 4;
    const top = below + tip.offsetHeight > window.innerHeight - 8 ? row.top - tip.offsetHeight - 4 : below;
    tip.style.left = Math.max(8, left) + 'px';
    tip.style.top = Math.max(8, top) + 'px';
  }

  function hidePathTip() {
    if (pathTip.timer) clearTimeout(pathTip.timer);
    pathTip.timer = 0;
    pathTip.rec = null;
    if (pathTip.el && !pathTip.el.hidden) pathTip.el.hidden = true;
  }

  function onReplayList(text) {
    state.folderReadPending = false;
    const parsed = TB.parseJson(text);
    if (parsed !== null && !Array.isArray(parsed)) {
      state.listStatus = 'error';
      state.listError = '录像列表无法读取';
      renderList();
      page.renderStatus();
      return;
    }
    const old = state.byPath;
    const rows = [];
    const byPath = new Map();
    for (const item of parsed || []) {
      if (!TB.isObject(item)) continue;
      const path = str(item.localpath) || str(item.label7x);
      if (!path || byPath.has(path)) continue;
      const date = str(item.label6);
      let rec = old.get(path);
      if (rec && date && rec.date !== date && rec.status !== 'loading') rec = null; // a changed file
      if (!rec) rec = page.makeRecord(path, str(item.label1) || TB.titleOf(path), date, false);
      rec.date = date || rec.date;
      rec.failedBefore = str(item.damaged) === '1';
      if (state.foundGone.has(path) && rec.status === 'none') {
        rec.status = 'error';
        rec.error = page.UNREACHABLE_TEXT;
      }
      rows.push(rec);
      byPath.set(path, rec);
    }
    // Replays announced while the list was on its way are kept.
    for (const rec of state.rows) {
      if (!byPath.has(rec.path) && rec.isNew) {
        rows.push(rec);
        byPath.set(rec.path, rec);
      }
    }
    state.foundGone.clear();
    state.rows = rows;
    state.byPath = byPath;
    state.listStatus = 'ready';
    if (state.selected && !byPath.has(state.selected)) state.selected = null;

    state.details.filled = rows.filter(page.isFilled).length;
    renderList();
    if (!state.selected) chooseForPlayer();
    // The chosen row, the rows in view, then every other in the order shown.
    page.pumpDetails();
    page.renderDetail();
    page.renderStatus();
  }

  function onReplayAdded(path) {
    if (!path) return;
    let rec = state.byPath.get(path);
    if (!rec) {
      rec = page.makeRecord(path, TB.titleOf(path), TB.formatDateTime(new Date()), true);
      state.rows.push(rec);
      state.byPath.set(path, rec);
    } else if (rec.status !== 'loading') {
      // The same file written again: read it afresh.
      if (page.isFilled(rec)) state.details.filled--;
      rec.status = 'none';
      rec.doc = null;
      rec.summary = null;
      rec.error = '';
    }
    renderList();
    page.queueDetails(rec);
    page.renderStatus();
    if (state.selected === path) page.renderDetail();
    page.toast('发现新录像：' + page.isolate(rec.title), 'ok');
  }

  /* Rows that pass the search, in the chosen order. */
  function visibleRows() {
    const q = state.search.toLowerCase();
    const rows = q ? state.rows.filter((r) => matchesSearch(r, q)) : state.rows.slice();
    const { key, dir } = state.sort;
    const sign = dir === 'asc' ? 1 : -1;
    rows.sort(function (a, b) {
      let c = 0;
      if (key === 'map') {
        const am = mapOf(a);
        const bm = mapOf(b);
        if (!am !== !bm) return am ? -1 : 1; // rows still without a map go last
        c = sign * collator.compare(am, bm);
      } else if (key === 'length') {
        const al = lengthOf(a);
        const bl = lengthOf(b);
        if ((al < 0) !== (bl < 0)) return al < 0 ? 1 : -1;
        c = sign * (al - bl);
      }
      // Dates are fixed-width digits: compared as they are, far cheaper than by locale.
      if (c === 0 && a.date !== b.date) c = (key === 'date' ? sign : -1) * (a.date < b.date ? -1 : 1);
      if (c === 0) c = collator.compare(a.title, b.title);
      return c;
    });
    return rows;
  }

  function matchesSearch(rec, q) {
    if (rec.title.toLowerCase().includes(q)) return true;
    if (mapOf(rec).toLowerCase().includes(q)) return true;
    return !!rec.summary && rec.summary.find.includes(q);
  }

  let orderTimer = 0;
  /* Re-sorting while match data streams in would make rows jump on every answer;
     gather them instead. */
  function scheduleOrder() {
    if (orderTimer) return;
    orderTimer = setTimeout(function () {
      orderTimer = 0;
      applyOrder();
    }, 250);
  }

  function applyOrder() {
    if (!page.ui) return;
    state.order = visibleRows();
    state.details.cursor = 0;
    state.details.restCursor = 0;
    spacer.style.height = Math.max(0, state.order.length * ROW_STRIDE - (ROW_STRIDE - 60)) + 'px';
    for (const rec of drawn) rec.drawnAt = -1; // placed again below
    drawRows();
    renderListState(state.order.length);
    page.renderStatus();
    // The details and their buttons never act on a row the list does not
    // show, and follow the list back when it shows rows again.
    const chosen = state.selected && state.byPath.get(state.selected);
    if (chosen ? state.order.indexOf(chosen) < 0 : state.order.length && state.listStatus === 'ready') {
      chooseForPlayer();
    }
    // A search, a sort or a change of the list never leaves the reading
    // stopped: the rows it shows first, then every other listed replay.
    page.pumpDetails();
  }

  /* The page's own choice of a row, when the player has not chosen one the
     list shows: the first the list shows that can be read, none when it
     shows none. */
  function chooseForPlayer() {
    const readable = (r) => r.status !== 'error' && !r.failedBefore;
    const rec = state.order.find(readable) || state.order[0];
    if (!rec) {
      const had = state.selected;
      state.selected = null;
      state.selectedByPage = false;
      const old = had && state.byPath.get(had);
      if (old && old.el) fillRow(old);
      page.renderDetail();
      return;
    }
    if (rec.path !== state.selected) select(rec.path, false);
    state.selectedByPage = true;
  }

  /* The first and the last index of state.order in view (last < first: none). */
  function viewRange(extra) {
    const top = Math.max(0, view.top - LIST_PADDING);
    const first = Math.max(0, Math.floor(top / ROW_STRIDE) - extra);
    const last = Math.min(state.order.length - 1, Math.floor((top + view.height) / ROW_STRIDE) + extra);
    return [first, last];
  }

  function rowsInView() {
    if (!page.ui) return [];
    const [first, last] = viewRange(0);
    return state.order.slice(first, last + 1);
  }

  /* Draws the rows in view and drops the others from the document. */
  function drawRows() {
    const [first, last] = viewRange(OVERDRAW);
    const wanted = new Set(state.order.slice(first, last + 1));
    for (const rec of drawn) {
      if (!wanted.has(rec)) {
        if (rec.el) rec.el.remove();
        rec.el = null;
        drawn.delete(rec);
      }
    }
    for (let i = first; i <= last; i++) {
      const rec = state.order[i];
      if (!rec.el) {
        rec.el = buildRow(rec);
        rec.drawnAt = -1;
      }
      if (rec.drawnAt !== i) {
        rec.el.style.top = i * ROW_STRIDE + 'px';
        rec.drawnAt = i;
      }
      if (!drawn.has(rec)) {
        spacer.append(rec.el);
        drawn.add(rec);
      }
    }
    // The named row left the list or moved from under the pointer.
    if (pathTip.rec && (!drawn.has(pathTip.rec) || pathTip.rec.drawnAt !== pathTip.at)) hidePathTip();
    // Rows no longer listed (a new list, a delete) leave with their records.
    for (const node of Array.from(spacer.children)) {
      const rec = state.byPath.get(node.dataset.path);
      if (!rec || rec.el !== node || !drawn.has(rec)) node.remove();
    }
  }

  /* Scrolls the list so that the row at `index` of state.order is in view. */
  function scrollToRow(index) {
    const list = page.ui.list;
    const top = LIST_PADDING + index * ROW_STRIDE;
    if (top < list.scrollTop) list.scrollTop = top - LIST_PADDING;
    else if (top + 60 > list.scrollTop + list.clientHeight) list.scrollTop = top + 60 + LIST_PADDING - list.clientHeight;
    view.top = list.scrollTop;
    view.height = list.clientHeight;
    drawRows();
  }

  function renderSortButtons() {
    const names = { date: '日期', map: '地图', length: '时长' };
    for (const btn of document.querySelectorAll('.sort-btn')) {
      const key = btn.dataset.sort;
      const active = key === state.sort.key;
      btn.classList.toggle('active', active);
      btn.classList.toggle('asc', active && state.sort.dir === 'asc');
      btn.classList.toggle('desc', active && state.sort.dir === 'desc');
      btn.title = '按' + names[key] + '排序' + (active ? (state.sort.dir === 'asc' ? '（升序）' : '（降序）') : '');
    }
  }

  function renderList() {
    if (!page.ui) return;
    for (const rec of drawn) fillRow(rec);
    applyOrder();
  }

  /* Under the list's title: the folder the list comes from (shortened, the
     full path on hover), or where the client looked and what helps. */
  function showReplayFolder(found, text, folder) {
    const box = document.getElementById('replay-folder');
    if (!box) return;
    box.className = 'replay-folder' + (found ? '' : ' missing');
    box.title = found ? folder : '';
    state.gameMissing = !found;
    if (found) box.textContent = text;
    else page.renderGameMissing(box, text);
    box.hidden = found && !text;
    renderListState(state.order.length);
  }

  function renderListState(shown) {
    const ui = page.ui;
    const s = ui.listState;
    s.textContent = '';
    ui.listCount.textContent = String(state.rows.length);
    ui.listCount.hidden = state.listStatus === 'loading' && !state.rows.length;
    if (state.listStatus === 'loading' && !state.rows.length) {
      s.append(TB.el('span', { class: 'tb-spinner' }), TB.el('span', { text: '正在读取录像列表…' }));
    } else if (state.listStatus === 'error' && !state.rows.length) {
      s.append(TB.el('div', { class: 'state-title err', text: state.listError }));
    } else if (!state.rows.length) {
      // Without the game no match makes a replay: the note above says what to do.
      if (!state.gameMissing) {
        s.append(
          TB.el('div', { class: 'state-title', text: '还没有找到录像' }),
          TB.el('div', { class: 'tb-faint', text: '完成一局游戏后，新录像会自动出现在这里' })
        );
      }
    } else if (!shown) {
      s.append(TB.el('div', { class: 'state-title', text: '没有符合“' + state.search + '”的录像' }));
    }
    s.hidden = !s.firstChild;
  }

  function buildRow(rec) {
    const row = TB.el('div', { class: 'row', role: 'option', dataset: { path: rec.path } });
    fillRow(rec, row);
    return row;
  }

  function fillRow(rec, row) {
    row = row || rec.el;
    const map = mapOf(rec);
    const len = lengthOf(rec);
    const result = resultOf(rec);
    row.className = 'row' + (state.selected === rec.path ? ' selected' : '') + (rec.busy ? ' busy' : '');
    row.setAttribute('aria-selected', state.selected === rec.path ? 'true' : 'false');
    row.textContent = '';

    let sub;
    if (map) sub = map;
    else if (state.writing.has(rec.path)) sub = page.WRITING_TEXT;
    else if (rec.status === 'error') sub = '无法读取录像信息';
    else if (rec.summary) sub = page.UNKNOWN_MAP;
    else sub = '正在读取对局信息…';

    row.append(
      mapTile(map, rec.status === 'error'),
      TB.el('div', { class: 'row-main' }, [
        TB.el('div', { class: 'row-title' }, [
          TB.el('span', { class: 'row-title-text', text: rec.title }),
          rec.isNew ? TB.el('span', { class: 'tb-tag ok row-new', text: '新' }) : null,
        ]),
        TB.el('div', { class: 'row-sub' }, [
          TB.el('span', { class: map || rec.summary ? 'row-map' : 'row-map pending', text: sub }),
          TB.el('span', { class: 'row-date num', text: shortDate(rec.date) }),
        ]),
      ]),
      TB.el('div', { class: 'row-side' }, [
        TB.el('span', { class: 'row-len num', text: len >= 0 ? TB.formatDuration(len) : '--:--' }),
        result === 'win' ? TB.el('span', { class: 'tb-tag win', text: '胜利' }) : null,
        result === 'loss' ? TB.el('span', { class: 'tb-tag loss', text: '失败' }) : null,
      ])
    );
  }

  function shortDate(text) {
    // "YYYY-MM-DD HH:MM:SS" -> "YYYY-MM-DD HH:MM"
    return /^\d{4}-\d\d-\d\d \d\d:\d\d/.test(text) ? text.slice(0, 16) : text;
  }

  /* A map's emblem: its initials on a colour drawn from its name. */
  function mapTile(map, failed) {
    const tile = TB.el('div', { class: 'map-tile' + (map ? '' : failed ? ' failed' : ' unknown') });
    if (map) {
      tile.style.setProperty('--hue', String(hueOf(map)));
      tile.textContent = initials(map);
    } else {
      tile.textContent = failed ? '!' : '';
    }
    return tile;
  }

  function hueOf(text) {
    let h = 0;
    for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i)) >>> 0;
    return h % 360;
  }

  function initials(text) {
    const words = String(text)
      .replace(/[^\p{L}\p{N}\s]/gu, ' ')
      .split(/\s+/)
      .filter((w) => w && !/^(of|the)$/i.test(w));
    if (!words.length) return '?';
    if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
    return (Array.from(words[0])[0] + Array.from(words[1])[0]).toUpperCase();
  }

  function select(path, scroll) {
    if (!path || !state.byPath.has(path)) return;
    const prev = state.selected && state.byPath.get(state.selected);
    state.selected = path;
    state.selectedByPage = false;
    const rec = state.byPath.get(path);
    if (prev && prev.el) fillRow(prev);
    if (scroll) {
      const at = state.order.indexOf(rec);
      if (at >= 0) scrollToRow(at);
    }
    if (rec.el) fillRow(rec);
    // A failure that was not the file's may have passed since: choosing the
    // row reads it again.
    if (page.failedInPassing(rec)) page.askAgain(rec);
    page.pumpDetails();
    page.renderDetail();
  }

  function onListKeys(ev) {
    if (state.section !== 'replays' || page.isDialogOpen()) return;
    if (ev.isComposing || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const t = ev.target;
    const inField = t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA');
    const keys = inField ? ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'] : ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    if (!keys.includes(ev.key)) return;
    const rows = state.order;
    if (!rows.length) return;
    ev.preventDefault();
    let i = rows.findIndex((r) => r.path === state.selected);
    const rowsPerPage = Math.max(1, Math.floor(page.ui.list.clientHeight / 64) - 1);
    if (ev.key === 'ArrowUp') i = i < 0 ? 0 : Math.max(0, i - 1);
    else if (ev.key === 'ArrowDown') i = i < 0 ? 0 : Math.min(rows.length - 1, i + 1);
    else if (ev.key === 'PageUp') i = Math.max(0, (i < 0 ? 0 : i) - rowsPerPage);
    else if (ev.key === 'PageDown') i = Math.min(rows.length - 1, (i < 0 ? 0 : i) + rowsPerPage);
    else if (ev.key === 'Home') i = 0;
    else if (ev.key === 'End') i = rows.length - 1;
    select(rows[i].path, true);
  }

  Object.assign(page, {
    showReplayFolder,
    wireList,
    onReplayList,
    onReplayAdded,
    visibleRows,
    rowsInView,
    scheduleOrder,
    renderSortButtons,
    renderList,
    fillRow,
    shortDate,
    mapTile,
    hueOf,
    initials,
    select,
    chooseForPlayer,
  });
})(window.MainPage);
