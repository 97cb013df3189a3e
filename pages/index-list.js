/* The main page's replay list: the rows from "get_local_video_list" and
   "notifyReplayAdd", the search box, the sort buttons, the selection and the
   list's keys. A row is drawn once and filled again as its match data arrives;
   the list keeps the row elements and only moves them when the order changes. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state, str, mapOf, lengthOf, playersOf, resultOf } = page;

  function wireList() {
    const ui = page.ui;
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
        page.saveSort();
        renderSortButtons();
        applyOrder();
      });
    }
    ui.list.addEventListener('click', function (ev) {
      const row = ev.target.closest('.row');
      if (row) select(row.dataset.path, false);
    });
    document.addEventListener('keydown', onListKeys);
  }

  function onReplayList(text) {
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
      const prev = old.get(path);
      const rec = prev || page.makeRecord(path, str(item.label1) || TB.titleOf(path), str(item.label6), false);
      rec.date = str(item.label6) || rec.date;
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
    state.rows = rows;
    state.byPath = byPath;
    state.listStatus = 'ready';
    if (state.selected && !byPath.has(state.selected)) state.selected = null;

    page.ui.list.textContent = '';
    for (const rec of rows) rec.el = null;
    renderList();
    if (!state.selected) {
      const first = visibleRows()[0];
      if (first) select(first.path, false);
    }
    // Fill the match data of every row, in the order the user sees them.
    for (const rec of visibleRows()) page.queueDetails(rec, false);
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
    } else {
      // The same file written again: read it afresh.
      rec.status = 'none';
      rec.doc = null;
      rec.error = '';
    }
    page.queueDetails(rec, true);
    renderList();
    page.renderStatus();
    if (state.selected === path) page.renderDetail();
    page.toast('发现新录像：' + rec.title, 'ok');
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
        c = sign * am.localeCompare(bm);
      } else if (key === 'length') {
        const al = lengthOf(a);
        const bl = lengthOf(b);
        if ((al < 0) !== (bl < 0)) return al < 0 ? 1 : -1;
        c = sign * (al - bl);
      }
      if (c === 0) c = (key === 'date' ? sign : -1) * a.date.localeCompare(b.date);
      if (c === 0) c = a.title.localeCompare(b.title);
      return c;
    });
    return rows;
  }

  function matchesSearch(rec, q) {
    if (rec.title.toLowerCase().includes(q)) return true;
    if (mapOf(rec).toLowerCase().includes(q)) return true;
    for (const p of playersOf(rec)) {
      if (str(p.heroName).toLowerCase().includes(q)) return true;
      if (str(p.playerName).toLowerCase().includes(q)) return true;
    }
    return false;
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
    const rows = visibleRows();
    const list = page.ui.list;
    const wanted = new Set(rows.map((r) => r.el));
    for (const node of Array.from(list.children)) {
      if (!wanted.has(node)) node.remove();
    }
    let cursor = list.firstElementChild;
    for (const rec of rows) {
      if (!rec.el) rec.el = buildRow(rec);
      if (rec.el === cursor) {
        cursor = cursor.nextElementSibling;
      } else {
        list.insertBefore(rec.el, cursor);
      }
    }
    renderListState(rows.length);
    page.renderStatus();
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
    for (const rec of state.rows) {
      if (rec.el) fillRow(rec);
    }
    applyOrder();
  }

  /* Under the list's title: the folder the list comes from (shortened, the
     full path on hover), or where the client looked and what helps. */
  function showReplayFolder(found, text, folder) {
    const box = document.getElementById('replay-folder');
    if (!box) return;
    box.className = 'replay-folder' + (found ? '' : ' missing');
    box.textContent = text;
    box.title = found ? folder : '';
    box.hidden = !text;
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
      s.append(
        TB.el('div', { class: 'state-title', text: '还没有找到录像' }),
        TB.el('div', { class: 'tb-faint', text: '完成一局游戏后，新录像会自动出现在这里' })
      );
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
    row.title = rec.path;
    row.textContent = '';

    let sub;
    if (map) sub = map;
    else if (rec.status === 'error') sub = '无法读取录像信息';
    else sub = '正在读取对局信息…';

    row.append(
      mapTile(map, rec.status === 'error'),
      TB.el('div', { class: 'row-main' }, [
        TB.el('div', { class: 'row-title' }, [
          TB.el('span', { class: 'row-title-text', text: rec.title }),
          rec.isNew ? TB.el('span', { class: 'tb-tag ok row-new', text: '新' }) : null,
        ]),
        TB.el('div', { class: 'row-sub' }, [
          TB.el('span', { class: map ? 'row-map' : 'row-map pending', text: sub }),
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
    const rec = state.byPath.get(path);
    if (prev && prev.el) fillRow(prev);
    if (rec.el) {
      fillRow(rec);
      if (scroll) rec.el.scrollIntoView({ block: 'nearest' });
    }
    if (rec.status === 'none' || rec.status === 'queued') page.queueDetails(rec, true);
    page.renderDetail();
  }

  function onListKeys(ev) {
    if (state.section !== 'replays' || page.isDialogOpen()) return;
    if (ev.isComposing || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const t = ev.target;
    const inField = t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA');
    const keys = inField ? ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'] : ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    if (!keys.includes(ev.key)) return;
    const rows = visibleRows();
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
    scheduleOrder,
    renderSortButtons,
    renderList,
    fillRow,
    shortDate,
    mapTile,
    hueOf,
    initials,
    select,
  });
})(window.MainPage);
