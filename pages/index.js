/* The main page: caption band, replay list and details, settings, status line.

   Every message callback is registered at the top of this script, before the
   page sends anything; work that needs the document waits for it. Replies of the
   main window carry no request id, so requests whose answers could be confused
   are kept to one in flight (details, uploads) or matched by what the answer
   names (rename) or by order (delete, answered at once on the native side). */
'use strict';

(function () {
  const TB = window.TB;

  const CAPTION_HEIGHT = 72;
  const GAME_EXE = 'Heroes of the Storm.exe';
  const SORT_STORE_KEY = 'tamblin.replaySort';

  // Icon outlines (24 x 24, stroked).
  const PATH = {
    play: 'M8 5.5v13l10.5-6.5z',
    edit: 'M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4',
    upload: 'M12 15.5V4.5M7.5 9L12 4.5 16.5 9M5 19.5h14',
    trash: 'M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 12.5h9l1-12.5M10.2 11v5.5M13.8 11v5.5',
    folder: 'M3.5 6.5h6l2 2h9v10h-17z',
    calendar: 'M4.5 6h15v13.5h-15zM4.5 10h15M8.5 3.5v4M15.5 3.5v4',
    clock: 'M12 20.5a8.5 8.5 0 1 0 0-17 8.5 8.5 0 0 0 0 17zM12 7.5V12l3 2',
    tag: 'M3.5 12.3V4h8.3l8.7 8.7-8.3 8.3zM8 8h.01',
    crown: 'M4.5 18.5h15M5.5 16l-1.5-9 4.8 3.8L12 5l3.2 5.8L20 7l-1.5 9z',
    close: 'M7 7l10 10M17 7L7 17',
    film: 'M4 5h16v14H4zM8 5v14M16 5v14M4 9.5h4M4 14.5h4M16 9.5h4M16 14.5h4',
  };

  // ---- state -----------------------------------------------------------------

  const state = {
    rows: [], // replay records, in the order the list gave them
    byPath: new Map(),
    selected: null, // path of the selected replay
    listStatus: 'loading', // loading | ready | error
    listError: '',
    search: '',
    sort: loadSort(),
    section: 'replays',
    settingsText: null, // the settings text as last received or applied
    settingsBase: null, // its parsed object, or null when it is not a JSON object
    version: '',
    login: null, // { name, upload } once the login page reported success
    gameRunning: null,
    folderState: 'unknown', // unknown | checking | ok | missing | unset
    details: { inflight: null, queue: [] },
    uploads: { active: null, queue: [] },
    deletes: [], // paths whose delete answer is awaited, in request order
  };

  /* A replay record: what the list said, plus the match data once its details
     arrive. status: none | queued | loading | ok | error. */
  function makeRecord(path, title, date, isNew) {
    return { path, title, date, isNew: !!isNew, status: 'none', doc: null, error: '', busy: false, el: null };
  }

  function loadSort() {
    try {
      const s = JSON.parse(localStorage.getItem(SORT_STORE_KEY) || 'null');
      if (s && ['date', 'map', 'length'].includes(s.key) && ['asc', 'desc'].includes(s.dir)) return s;
    } catch (e) {
      /* an unreadable preference falls back to the default */
    }
    return { key: 'date', dir: 'desc' };
  }

  function saveSort() {
    try {
      localStorage.setItem(SORT_STORE_KEY, JSON.stringify(state.sort));
    } catch (e) {
      /* storage full or unavailable: the choice just is not remembered */
    }
  }

  // ---- messages from the native side ------------------------------------------

  function onMessage(name, handler) {
    TB.on(name, function (args) {
      TB.whenReady(function () {
        handler(args);
      });
    });
  }

  const str = (v) => (typeof v === 'string' ? v : '');

  onMessage('tb.action.get_local_video_list', (a) => onReplayList(str(a[0])));
  onMessage('tb.action.get_replay_details', (a) => onReplayDetails(a[0] === true, str(a[1])));
  onMessage('tb.action.notifyReplayAdd', (a) => onReplayAdded(str(a[0])));
  onMessage('tb.action.rename_local_video', (a) => onRenamed(str(a[0])));
  onMessage('tb.action.delete_local_video', (a) => onDeleted(str(a[0])));
  onMessage('tb.action.play_local_video', (a) => onPlayRefused(str(a[0])));
  onMessage('tb.action.play_game', (a) => setGameRunning(a[0] === true));
  onMessage('tb.action.upload_local_video', (a) => onUploaded(str(a[0]), str(a[1])));
  onMessage('tb.action.get_config', (a) => onConfig(str(a[0]), str(a[1])));
  onMessage('tb.action.notify_app_config', (a) => onConfig(str(a[0]), str(a[1])));
  onMessage('tb.action.showOptions', () => showSection('settings'));
  onMessage('tb.action.loginSucc', (a) => onLogin(str(a[0])));
  onMessage('tb.action.need_auto_login', (a) => {
    if (a[0] === true && !state.login) TB.send('tb.action.auto_login');
  });
  onMessage('tb.action.menuQuit', () => TB.send('tb.action.exit'));
  onMessage('tb.action.show_update_wnd', (a) => offerUpdate(str(a[0])));
  onMessage('tb.action.visit_bbs', () => toast('社区论坛暂未开放', 'info'));
  onMessage('tb.action.get_replay_folder', (a) => showReplayFolder(a[0] === true, str(a[1]), str(a[2])));

  // ---- start-up ----------------------------------------------------------------

  let ui = null;
  TB.watchCaptionHoles(CAPTION_HEIGHT);

  TB.whenReady(function () {
    ui = buildUi();
    renderSortButtons();
    renderList();
    renderDetail();
    renderSettings();
    renderStatus();
    TB.send('tb.action.get_config');
    TB.send('tb.action.get_local_video_list');
    TB.send('tb.action.get_replay_folder');
  });

  TB.whenLoaded(function () {
    TB.send('tb.action.page_load_finished');
  });

  function buildUi() {
    const $ = (id) => document.getElementById(id);
    const u = {
      list: $('replay-list'),
      listState: $('list-state'),
      listCount: $('list-count'),
      search: $('search'),
      detail: $('detail'),
      sections: { replays: $('section-replays'), settings: $('section-settings') },
      tabs: { replays: $('tab-replays'), settings: $('tab-settings') },
      loginState: $('login-state'),
      loginName: $('login-name'),
      settingsForm: $('settings-form'),
      settingsWarning: $('settings-warning'),
      settingsDirty: $('settings-dirty'),
      settingsVersion: $('settings-version'),
      settingsApply: $('settings-apply'),
      settingsRevert: $('settings-revert'),
      stFolder: $('st-folder'),
      stCount: $('st-count'),
      stWork: $('st-work'),
      stGame: $('st-game'),
      stVersion: $('st-version'),
      toasts: $('toasts'),
      overlay: $('overlay'),
      fields: {},
    };

    $('btn-menu').addEventListener('click', function () {
      TB.send('tb.action.mainwnd_dropmenu', [rectOf(this)]);
    });
    $('btn-min').addEventListener('click', () => TB.send('tb.action.min'));
    $('btn-tray').addEventListener('click', () => TB.send('tb.action.min_to_tray'));
    $('btn-close').addEventListener('click', closeMainWindow);
    u.loginState.addEventListener('click', function () {
      if (!state.login) TB.send('tb.action.login_window');
    });
    for (const name of Object.keys(u.tabs)) {
      u.tabs[name].addEventListener('click', () => showSection(name));
    }

    u.search.addEventListener('input', function () {
      state.search = this.value.trim();
      applyOrder();
    });
    u.search.addEventListener('keydown', function (ev) {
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
        saveSort();
        renderSortButtons();
        applyOrder();
      });
    }
    u.list.addEventListener('click', function (ev) {
      const row = ev.target.closest('.row');
      if (row) select(row.dataset.path, false);
    });
    document.addEventListener('keydown', onListKeys);

    u.settingsApply.addEventListener('click', applySettings);
    u.settingsRevert.addEventListener('click', function () {
      fillSettingsForm();
      updateSettingsDirty();
    });
    return u;
  }

  /* A button's rectangle in the page's own pixels, as whole numbers. */
  function rectOf(node) {
    const r = node.getBoundingClientRect();
    const x = Math.max(0, Math.floor(r.left));
    const y = Math.max(0, Math.floor(r.top));
    return [x, y, Math.ceil(r.right) - x, Math.ceil(r.bottom) - y];
  }

  function showSection(name) {
    if (!ui || !ui.sections[name]) return;
    state.section = name;
    for (const key of Object.keys(ui.sections)) {
      ui.sections[key].hidden = key !== name;
      ui.tabs[key].classList.toggle('active', key === name);
      ui.tabs[key].setAttribute('aria-selected', key === name ? 'true' : 'false');
    }
    if (name === 'settings') checkFormFolder();
  }

  // ---- the replay list ---------------------------------------------------------

  function onReplayList(text) {
    const parsed = TB.parseJson(text);
    if (parsed !== null && !Array.isArray(parsed)) {
      state.listStatus = 'error';
      state.listError = '录像列表无法读取';
      renderList();
      renderStatus();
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
      const rec = prev || makeRecord(path, str(item.label1) || TB.titleOf(path), str(item.label6), false);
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

    ui.list.textContent = '';
    for (const rec of rows) rec.el = null;
    renderList();
    if (!state.selected) {
      const first = visibleRows()[0];
      if (first) select(first.path, false);
    }
    // Fill the match data of every row, in the order the user sees them.
    for (const rec of visibleRows()) queueDetails(rec, false);
    renderDetail();
    renderStatus();
  }

  function onReplayAdded(path) {
    if (!path) return;
    let rec = state.byPath.get(path);
    if (!rec) {
      rec = makeRecord(path, TB.titleOf(path), TB.formatDateTime(new Date()), true);
      state.rows.push(rec);
      state.byPath.set(path, rec);
    } else {
      // The same file written again: read it afresh.
      rec.status = 'none';
      rec.doc = null;
      rec.error = '';
    }
    queueDetails(rec, true);
    renderList();
    renderStatus();
    if (state.selected === path) renderDetail();
    toast('发现新录像：' + rec.title, 'ok');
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

  function mapOf(rec) {
    return rec.doc ? str(rec.doc.mapName) : '';
  }

  function lengthOf(rec) {
    return rec.doc && Number.isFinite(rec.doc.duration) ? rec.doc.duration : -1;
  }

  function playersOf(rec) {
    if (!rec.doc || !Array.isArray(rec.doc.playes)) return [];
    return rec.doc.playes.filter((p) => TB.isObject(p) && (str(p.playerName) || str(p.heroName)));
  }

  /* The player whose account folder holds the replay: the game files replays under
     a folder named after the account's handle (region-Hero-realm-id), which names
     one of the players. Without it the result of a replay is not known. */
  function ownPlayer(rec) {
    const m = /(?:^|[\\/])(\d+)-Hero-(\d+)-(\d+)(?=[\\/])/.exec(rec.path);
    if (!m) return null;
    const region = Number(m[1]);
    const realm = Number(m[2]);
    const id = Number(m[3]) % 4294967296;
    return (
      playersOf(rec).find((p) => p.region === region && p.subregion === realm && p.uid === id && !p.observe) || null
    );
  }

  function resultOf(rec) {
    const me = ownPlayer(rec);
    if (!me) return '';
    if (me.result === 1) return 'win';
    if (me.result === 2) return 'loss';
    return '';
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
    if (!ui) return;
    const rows = visibleRows();
    const list = ui.list;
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
    renderStatus();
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
    if (!ui) return;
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
    if (rec.status === 'none' || rec.status === 'queued') queueDetails(rec, true);
    renderDetail();
  }

  function onListKeys(ev) {
    if (state.section !== 'replays' || isDialogOpen()) return;
    if (ev.isComposing || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const t = ev.target;
    const inField = t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA');
    const keys = inField ? ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'] : ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    if (!keys.includes(ev.key)) return;
    const rows = visibleRows();
    if (!rows.length) return;
    ev.preventDefault();
    let i = rows.findIndex((r) => r.path === state.selected);
    const page = Math.max(1, Math.floor(ui.list.clientHeight / 64) - 1);
    if (ev.key === 'ArrowUp') i = i < 0 ? 0 : Math.max(0, i - 1);
    else if (ev.key === 'ArrowDown') i = i < 0 ? 0 : Math.min(rows.length - 1, i + 1);
    else if (ev.key === 'PageUp') i = Math.max(0, (i < 0 ? 0 : i) - page);
    else if (ev.key === 'PageDown') i = Math.min(rows.length - 1, (i < 0 ? 0 : i) + page);
    else if (ev.key === 'Home') i = 0;
    else if (ev.key === 'End') i = rows.length - 1;
    select(rows[i].path, true);
  }

  // ---- replay details ----------------------------------------------------------

  /* Details are asked one at a time: the answer names no request, and a failed
     parse answers with a text only. */
  function queueDetails(rec, urgent) {
    const d = state.details;
    if (rec.status === 'ok' || rec.status === 'error' || rec.status === 'loading') return;
    const at = d.queue.indexOf(rec.path);
    if (at >= 0) d.queue.splice(at, 1);
    if (urgent) d.queue.unshift(rec.path);
    else d.queue.push(rec.path);
    rec.status = 'queued';
    pumpDetails();
  }

  function pumpDetails() {
    const d = state.details;
    while (!d.inflight && d.queue.length) {
      const path = d.queue.shift();
      const rec = state.byPath.get(path);
      if (!rec || rec.status !== 'queued') continue;
      rec.status = 'loading';
      d.inflight = path;
      TB.send('tb.action.get_replay_details', [path]);
    }
    renderStatus();
  }

  function onReplayDetails(parsed, text) {
    const d = state.details;
    const asked = d.inflight;
    d.inflight = null;
    let rec = asked ? state.byPath.get(asked) : null;
    if (parsed) {
      const doc = TB.parseJson(text);
      if (TB.isObject(doc)) {
        // A document names its file; trust that over the request in flight.
        const named = state.byPath.get(str(doc.filename));
        if (named) rec = named;
        if (rec) {
          rec.doc = doc;
          rec.error = '';
          rec.status = 'ok';
        }
      } else if (rec) {
        rec.status = 'error';
        rec.error = '录像信息无法读取';
      }
    } else if (rec) {
      rec.status = 'error';
      rec.error = text || '无法解析这个录像文件';
    }
    if (rec) {
      if (rec.el) fillRow(rec);
      if (state.selected === rec.path) renderDetail();
      if (state.sort.key !== 'date' || state.search) scheduleOrder();
    }
    pumpDetails();
  }

  function renderDetail() {
    if (!ui) return;
    const box = ui.detail;
    box.textContent = '';
    const rec = state.selected ? state.byPath.get(state.selected) : null;
    if (!rec) {
      box.append(
        TB.el('div', { class: 'detail-empty' }, [
          TB.el('div', { class: 'detail-empty-mark' }, [TB.icon(PATH.film)]),
          TB.el('div', {
            class: 'state-title',
            text: state.rows.length ? '选择一个录像查看对局详情' : state.listStatus === 'loading' ? '' : '暂无录像',
          }),
        ])
      );
      return;
    }

    const doc = rec.status === 'ok' ? rec.doc : null;
    const map = doc ? str(doc.mapName) : '';
    const banner = TB.el('div', { class: 'detail-banner' + (doc ? '' : ' plain') });
    if (map) banner.style.setProperty('--hue', String(hueOf(map)));
    const metas = [];
    if (doc) {
      metas.push(meta(PATH.calendar, str(doc.file_time) || shortDate(rec.date)));
      metas.push(meta(PATH.clock, TB.formatDuration(doc.duration)));
      if (str(doc.ver)) metas.push(meta(PATH.tag, str(doc.ver)));
      if (doc.replay_type === 0) metas.push(TB.el('span', { class: 'tb-tag', text: '人机对战' }));
      const r = resultOf(rec);
      if (r === 'win') metas.push(TB.el('span', { class: 'tb-tag win', text: '我方胜利' }));
      if (r === 'loss') metas.push(TB.el('span', { class: 'tb-tag loss', text: '我方失败' }));
    }
    banner.append(
      mapTile(map, rec.status === 'error'),
      TB.el('div', { class: 'banner-text' }, [
        TB.el('div', { class: 'banner-title tb-selectable', text: rec.title }),
        TB.el('div', { class: 'banner-map', text: map || (rec.status === 'error' ? '无法读取对局信息' : '正在读取对局信息…') }),
        TB.el('div', { class: 'banner-meta' }, metas),
      ])
    );
    box.append(banner);

    if (doc) {
      box.append(renderTeams(rec));
    } else if (rec.status === 'error') {
      box.append(
        TB.el('div', { class: 'detail-error' }, [
          TB.el('div', { class: 'state-title err', text: rec.error }),
          TB.el('div', { class: 'tb-faint', text: '这个文件仍可以重命名或删除。' }),
        ])
      );
    } else {
      box.append(
        TB.el('div', { class: 'detail-loading' }, [
          TB.el('span', { class: 'tb-spinner' }),
          TB.el('span', { text: '正在读取对局信息…' }),
        ])
      );
    }

    const uploadingNow = state.uploads.active === rec.path;
    box.append(
      TB.el('div', { class: 'detail-path tb-selectable', title: rec.path, text: rec.path }),
      TB.el('div', { class: 'detail-actions' }, [
        actionButton('播放录像', PATH.play, 'primary', () => play(rec), rec.busy),
        // A file on its way to the server is left where it is until the upload ends.
        actionButton('重命名', PATH.edit, '', () => rename(rec), rec.busy || uploadingNow),
        actionButton('上传', PATH.upload, '', () => upload(rec), rec.busy || isUploading(rec.path)),
        TB.el('span', { class: 'tb-spacer' }),
        actionButton('删除', PATH.trash, 'danger', () => remove(rec), rec.busy || uploadingNow),
      ])
    );
  }

  function meta(iconPath, text) {
    return TB.el('span', { class: 'meta num' }, [TB.icon(iconPath), TB.el('span', { text })]);
  }

  function actionButton(label, iconPath, kind, onclick, disabled) {
    const b = TB.el('button', { class: 'tb-btn ' + kind, onclick }, [TB.icon(iconPath), TB.el('span', { text: label })]);
    b.disabled = !!disabled;
    return b;
  }

  function renderTeams(rec) {
    const me = ownPlayer(rec);
    const teams = [[], []];
    for (const p of playersOf(rec)) {
      if (!p.observe && (p.team === 0 || p.team === 1)) teams[p.team].push(p);
    }
    const wrap = TB.el('div', { class: 'teams' });
    const names = ['蓝队', '红队'];
    for (let t = 0; t < 2; t++) {
      const won = teams[t].some((p) => p.result === 1);
      const lost = teams[t].some((p) => p.result === 2);
      const head = TB.el('div', { class: 'team-head' }, [
        TB.el('span', { class: 'team-name', text: names[t] }),
        TB.el('span', { class: 'tb-spacer' }),
        won ? TB.el('span', { class: 'team-result win' }, [TB.icon(PATH.crown), TB.el('span', { text: '胜利' })]) : null,
        !won && lost ? TB.el('span', { class: 'team-result loss', text: '失败' }) : null,
      ]);
      const list = TB.el('div', { class: 'team-players' });
      for (const p of teams[t]) {
        const hero = str(p.heroName);
        const tag = str(p.battleTag);
        list.append(
          TB.el('div', { class: 'player' + (p === me ? ' me' : '') }, [
            TB.el('div', { class: 'hero-tile', text: initials(hero || str(p.playerName)) }),
            TB.el('div', { class: 'player-main' }, [
              TB.el('div', { class: 'hero-name', text: hero || '未知英雄' }),
              TB.el('div', { class: 'player-name tb-selectable' }, [
                TB.el('span', { text: str(p.playerName) }),
                tag ? TB.el('span', { class: 'battle-tag num', text: '#' + tag }) : null,
              ]),
            ]),
            p === me ? TB.el('span', { class: 'tb-tag accent', text: '我' }) : null,
          ])
        );
      }
      if (!teams[t].length) list.append(TB.el('div', { class: 'tb-faint team-empty', text: '没有玩家' }));
      wrap.append(TB.el('div', { class: 'team team-' + t + (won ? ' won' : '') }, [head, list]));
    }
    return wrap;
  }

  // ---- actions -------------------------------------------------------------------

  // The native side answers a play request only when it refuses it.
  let playToast = null;

  function play(rec) {
    if (!rec) return;
    TB.send('tb.action.play_local_video', [rec.path]);
    if (playToast) playToast.remove();
    playToast = toast('正在启动游戏播放录像…', 'info');
  }

  function onPlayRefused(text) {
    if (playToast) playToast.remove();
    playToast = null;
    const answer = TB.parseJson(text);
    const message = TB.isObject(answer) ? str(answer.message) : '';
    toast(message || '无法播放这个录像', 'error');
  }

  function setGameRunning(running) {
    state.gameRunning = running;
    renderStatus();
  }

  const BAD_NAME_CHARS = /[\\/:*?"<>|\u0000-\u001f]/;

  /* A new title must stay a plain file name in the replay's own folder: no folder
     separators (which would move the file elsewhere), nothing the game's Windows
     side cannot open, and no name another replay there already has. */
  function checkTitle(rec, title) {
    if (!title) return '名称不能为空';
    if (BAD_NAME_CHARS.test(title)) return '名称不能包含 \\ / : * ? " < > | 等字符';
    if (title === '.' || title === '..' || /[.\s]$/.test(title)) return '名称不能以“.”或空格结尾';
    if (Array.from(title).length > 120) return '名称太长';
    const folder = folderOf(rec.path);
    for (const other of state.rows) {
      if (other !== rec && folderOf(other.path) === folder && other.title.toLowerCase() === title.toLowerCase()) {
        return '这个文件夹中已有同名录像';
      }
    }
    return '';
  }

  function folderOf(path) {
    const i = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return i >= 0 ? path.slice(0, i) : '';
  }

  async function rename(rec) {
    const title = await openDialog({
      title: '重命名录像',
      message: '输入新的录像名称：',
      input: { value: rec.title, validate: (v) => checkTitle(rec, v.trim()) },
      buttons: [
        { label: '取消', value: null },
        { label: '重命名', value: 'ok', kind: 'primary', main: true },
      ],
    });
    if (title === null || title === undefined) return;
    const next = title.trim();
    if (next === rec.title || !state.byPath.has(rec.path)) return;
    setBusy(rec, true);
    TB.send('tb.action.rename_local_video', [rec.path, next]);
  }

  function onRenamed(text) {
    const answer = TB.parseJson(text);
    if (!TB.isObject(answer)) {
      toast('重命名的结果无法读取', 'error');
      return;
    }
    const rec = state.byPath.get(str(answer.orifile));
    if (rec) setBusy(rec, false);
    if (answer.ret !== 0) {
      toast(str(answer.message) || '重命名失败', 'error');
      return;
    }
    const newPath = str(answer.newfile);
    if (!rec || !newPath) return;
    state.byPath.delete(rec.path);
    if (state.selected === rec.path) state.selected = newPath;
    const q = state.details.queue.indexOf(rec.path);
    if (q >= 0) state.details.queue[q] = newPath;
    if (state.details.inflight === rec.path) state.details.inflight = newPath;
    const u = state.uploads.queue.indexOf(rec.path);
    if (u >= 0) state.uploads.queue[u] = newPath;
    if (state.uploads.active === rec.path) state.uploads.active = newPath;
    rec.path = newPath;
    rec.title = TB.titleOf(newPath);
    if (rec.doc) rec.doc.filename = newPath;
    state.byPath.set(newPath, rec);
    if (rec.el) rec.el.dataset.path = newPath;
    renderList();
    renderDetail();
    toast('已重命名为“' + rec.title + '”', 'ok');
  }

  async function remove(rec) {
    const choice = await openDialog({
      title: '删除录像',
      danger: true,
      message: '确定要删除录像“' + rec.title + '”吗？\n删除后无法恢复。',
      buttons: [
        { label: '取消', value: null },
        { label: '删除', value: 'delete', kind: 'danger solid', main: true },
      ],
    });
    if (choice !== 'delete' || !state.byPath.has(rec.path)) return;
    setBusy(rec, true);
    state.deletes.push(rec.path);
    TB.send('tb.action.delete_local_video', [rec.path]);
  }

  function onDeleted(text) {
    const path = state.deletes.shift();
    const rec = path ? state.byPath.get(path) : null;
    const answer = TB.parseJson(text);
    if (rec) setBusy(rec, false);
    if (!TB.isObject(answer) || answer.ret !== 0) {
      toast((TB.isObject(answer) && str(answer.message)) || '删除失败', 'error');
      return;
    }
    if (!rec) return;
    const order = visibleRows();
    const at = order.indexOf(rec);
    state.rows = state.rows.filter((r) => r !== rec);
    state.byPath.delete(rec.path);
    const q = state.details.queue.indexOf(rec.path);
    if (q >= 0) state.details.queue.splice(q, 1);
    if (rec.el) rec.el.remove();
    if (state.selected === rec.path) {
      state.selected = null;
      const rest = order.filter((r) => r !== rec);
      const next = rest[Math.min(at, rest.length - 1)];
      if (next) select(next.path, true);
    }
    renderList();
    renderDetail();
    toast('已删除“' + rec.title + '”', 'ok');
  }

  function setBusy(rec, busy) {
    rec.busy = busy;
    if (rec.el) fillRow(rec);
    if (state.selected === rec.path) renderDetail();
  }

  /* Upload needs the account the login page reported: it names the service and
     the form's account fields. Uploads go one at a time, because the answer does
     not say which replay it belongs to. */
  async function upload(rec) {
    if (!state.login) {
      const go = await openDialog({
        title: '需要登录',
        message: '上传录像前请先登录账号。',
        buttons: [
          { label: '取消', value: null },
          { label: '登录', value: 'login', kind: 'primary', main: true },
        ],
      });
      if (go === 'login') TB.send('tb.action.login_window');
      return;
    }
    if (!state.login.upload) {
      toast('当前登录信息中没有上传所需的账号数据，请重新登录', 'error');
      return;
    }
    if (isUploading(rec.path)) return;
    state.uploads.queue.push(rec.path);
    pumpUploads();
    renderDetail();
  }

  function isUploading(path) {
    return state.uploads.active === path || state.uploads.queue.includes(path);
  }

  function pumpUploads() {
    const u = state.uploads;
    if (!u.active && u.queue.length && state.login && state.login.upload) {
      const f = state.login.upload;
      u.active = u.queue.shift();
      TB.send('tb.action.upload_local_video', [f.url, f.app_id, f.uid, f.access_token, f.t, f.sign, u.active]);
      if (state.selected === u.active) renderDetail();
    }
    renderStatus();
  }

  function onUploaded(status, text) {
    const u = state.uploads;
    const path = u.active;
    u.active = null;
    const rec = path ? state.byPath.get(path) : null;
    const title = rec ? rec.title : path ? TB.titleOf(path) : '';
    if (status === 'ok') {
      toast('上传成功：' + title, 'ok');
    } else {
      toast((title ? '“' + title + '”上传失败：' : '上传失败：') + (text || '未知原因'), 'error');
    }
    pumpUploads();
    if (rec && state.selected === rec.path) renderDetail();
  }

  // ---- login, window, update -------------------------------------------------------

  /* The login page hands over one text. When it is a JSON object, its display
     name and the upload fields are read from it; any other text still means the
     user is logged in. */
  function onLogin(text) {
    const info = TB.parseJson(text);
    let name = '';
    let uploadFields = null;
    if (TB.isObject(info)) {
      name = str(info.nickname) || str(info.name) || str(info.username);
      const field = (k) => (info[k] === undefined || info[k] === null ? '' : String(info[k]));
      if (str(info.upload_url) && field('uid') && field('access_token')) {
        uploadFields = {
          url: str(info.upload_url),
          app_id: field('app_id'),
          uid: field('uid'),
          access_token: field('access_token'),
          t: field('t'),
          sign: field('sign'),
        };
      }
    }
    state.login = { name: name || '已登录', upload: uploadFields };
    ui.loginName.textContent = state.login.name;
    ui.loginState.classList.add('signed-in');
    ui.loginState.title = '已登录';
    pumpUploads();
  }

  function closeMainWindow() {
    const mode = state.settingsBase ? str(state.settingsBase.main_wnd_close) : '';
    if (mode === 'exit') {
      TB.send('tb.action.exit');
    } else if (mode === 'min_to_tray') {
      TB.send('tb.action.min_to_tray');
    } else {
      openDialog({
        title: '关闭风暴坦布',
        message: state.uploads.active ? '还有录像正在上传，退出会中断上传。\n要退出风暴坦布吗？' : '要退出风暴坦布，还是最小化到托盘？',
        buttons: [
          { label: '取消', value: null },
          { label: '最小化到托盘', value: 'tray' },
          { label: '退出', value: 'exit', kind: 'primary', main: true },
        ],
      }).then(function (v) {
        if (v === 'exit') TB.send('tb.action.exit');
        else if (v === 'tray') TB.send('tb.action.min_to_tray');
      });
    }
  }

  function offerUpdate(text) {
    openDialog({
      title: '发现新版本',
      message: (text || '有新版本可以安装。') + '\n\n更新时风暴坦布会先退出。',
      wide: true,
      buttons: [
        { label: '稍后再说', value: null },
        { label: '立即更新', value: 'update', kind: 'primary', main: true },
      ],
    }).then(function (v) {
      if (v === 'update') TB.send('tb.action.quit_do_update');
    });
  }

  // ---- settings --------------------------------------------------------------------

  const CLOSE_CHOICES = [
    ['exit_with_notice', '每次询问'],
    ['min_to_tray', '最小化到托盘'],
    ['exit', '退出程序'],
  ];

  /* Every key of the settings file, with the value the file gets by default. */
  const SETTINGS = [
    { group: '游戏' },
    { key: 'game_path', type: 'path', label: '游戏目录', fallback: '' },
    { key: 'x64client', type: 'bool', label: '使用 64 位游戏客户端', hint: '播放录像和启动游戏时使用 64 位版本', fallback: false },
    { group: '启动' },
    { key: 'launch_when_start_windows', type: 'bool', label: '开机时自动启动', fallback: false },
    { key: 'show_when_start', type: 'bool', label: '启动后显示主窗口', hint: '关闭后启动时只在托盘中运行', fallback: true },
    { key: 'check_update_when_start', type: 'bool', label: '启动时检查更新', fallback: true },
    { key: 'restart_when_updated', type: 'bool', label: '更新完成后自动重新启动', fallback: false },
    { group: '窗口与账号' },
    { key: 'main_wnd_close', type: 'choice', label: '关闭主窗口时', choices: CLOSE_CHOICES, fallback: 'exit_with_notice' },
    { key: 'bind_charictor', type: 'bool', label: '绑定游戏角色', fallback: true },
  ];

  function onConfig(settingsText, version) {
    state.version = version === 'unknow version' ? '' : version;
    const wasDirty = isSettingsDirty();
    state.settingsText = settingsText;
    const parsed = TB.parseJson(settingsText);
    state.settingsBase = TB.isObject(parsed) ? parsed : null;
    if (!wasDirty) fillSettingsForm();
    updateSettingsDirty();
    ui.settingsWarning.hidden = !!state.settingsBase;
    ui.settingsWarning.textContent = state.settingsBase ? '' : '设置文件的内容无法读取，下面显示的是默认值；保存后会用这些设置替换它。';
    ui.settingsVersion.textContent = state.version || '未知';
    checkSavedFolder();
    renderStatus();
  }

  function baseValue(item) {
    const v = state.settingsBase ? state.settingsBase[item.key] : undefined;
    if (item.type === 'bool') return typeof v === 'boolean' ? v : item.fallback;
    return typeof v === 'string' ? v : item.fallback;
  }

  function renderSettings() {
    const form = ui.settingsForm;
    form.textContent = '';
    let group = null;
    for (const item of SETTINGS) {
      if (item.group) {
        group = TB.el('div', { class: 'settings-group' }, [TB.el('div', { class: 'group-title', text: item.group })]);
        form.append(group);
        continue;
      }
      const id = 'set-' + item.key;
      let control;
      if (item.type === 'bool') {
        control = TB.el('input', { id, class: 'tb-switch', type: 'checkbox' });
        control.addEventListener('change', updateSettingsDirty);
      } else if (item.type === 'choice') {
        control = TB.el('select', { id, class: 'tb-input choice' });
        control.addEventListener('change', updateSettingsDirty);
      } else {
        const input = TB.el('input', { id, class: 'tb-input path', type: 'text', spellcheck: 'false', placeholder: '尚未设置' });
        input.addEventListener('input', function () {
          updateSettingsDirty();
          checkFormFolder();
        });
        const browse = TB.el('button', { class: 'tb-btn', onclick: chooseGameFolder }, [TB.icon(PATH.folder), TB.el('span', { text: '浏览…' })]);
        control = TB.el('div', { class: 'path-control' }, [input, browse]);
        ui.fields[item.key] = input;
      }
      if (!ui.fields[item.key]) ui.fields[item.key] = control;
      const labelBox = TB.el('label', { class: 'setting-label', for: id }, [
        TB.el('span', { text: item.label }),
        item.hint ? TB.el('span', { class: 'setting-hint', text: item.hint }) : null,
      ]);
      const row = TB.el('div', { class: 'setting setting-' + item.type }, [labelBox, control]);
      if (item.type === 'path') {
        row.append(TB.el('div', { id: 'folder-check', class: 'folder-check' }));
      }
      group.append(row);
    }
    fillSettingsForm();
  }

  function fillSettingsForm() {
    for (const item of SETTINGS) {
      if (!item.key) continue;
      const field = ui.fields[item.key];
      const value = baseValue(item);
      if (item.type === 'bool') {
        field.checked = value;
      } else if (item.type === 'choice') {
        field.textContent = '';
        const choices = item.choices.slice();
        // A value this page does not know is kept as it is.
        if (!choices.some((c) => c[0] === value)) choices.push([value, value]);
        for (const [v, label] of choices) field.append(TB.el('option', { value: v, text: label }));
        field.value = value;
      } else {
        field.value = value;
      }
    }
    checkFormFolder();
  }

  function currentFormValue(key) {
    const item = SETTINGS.find((s) => s.key === key);
    const field = ui && ui.fields[key];
    if (!item || !field) return item ? item.fallback : undefined;
    if (item.type === 'bool') return field.checked;
    if (item.type === 'path') return field.value.trim();
    return field.value;
  }

  function isSettingsDirty() {
    if (!ui || !ui.fields.game_path) return false;
    return SETTINGS.some((item) => item.key && currentFormValue(item.key) !== baseValue(item));
  }

  function updateSettingsDirty() {
    const dirty = isSettingsDirty();
    ui.settingsDirty.hidden = !dirty;
    ui.settingsRevert.disabled = !dirty;
    // Nothing is saved before the settings were read: that would overwrite them.
    ui.settingsApply.disabled = state.settingsText === null || (!dirty && !!state.settingsBase);
  }

  async function chooseGameFolder() {
    const current = currentFormValue('game_path');
    // "|" separates the query's items, so a folder holding one cannot be the start.
    const request = 'SelectPath:选择风暴英雄的安装目录' + (current && !current.includes('|') ? '|' + current : '');
    try {
      const folder = await TB.query(request);
      if (!folder) return; // cancelled
      ui.fields.game_path.value = folder;
      updateSettingsDirty();
      checkFormFolder();
    } catch (err) {
      toast(err.text || '无法打开目录选择窗口', 'error');
    }
  }

  const GAME_PATH_ITEM = SETTINGS.find((s) => s.key === 'game_path');

  /* Whether the game's program is in a folder: 'ok', 'missing', 'unset' or
     'unknown' when the question could not be asked. */
  function folderStateOf(folder) {
    if (!folder) return Promise.resolve('unset');
    const exe = folder.replace(/[\\/]+$/, '') + '/' + GAME_EXE;
    return TB.query('isFileExist:' + exe).then(
      function (text) {
        const r = TB.parseRetResult(text);
        return r && r.ret ? 'ok' : 'missing';
      },
      function () {
        return 'unknown';
      }
    );
  }

  let savedFolderTicket = 0;
  /* The status line tells the state of the saved folder, the one the client uses. */
  function checkSavedFolder() {
    const ticket = ++savedFolderTicket;
    state.folderState = 'checking';
    renderStatus();
    folderStateOf(baseValue(GAME_PATH_ITEM)).then(function (s) {
      if (ticket !== savedFolderTicket) return;
      state.folderState = s;
      renderStatus();
    });
  }

  let formFolderTicket = 0;
  /* The settings panel tells the state of the folder being edited. */
  function checkFormFolder() {
    const box = document.getElementById('folder-check');
    if (!box) return;
    const ticket = ++formFolderTicket;
    const texts = {
      ok: '已找到游戏程序',
      missing: '这个目录中没有找到 ' + GAME_EXE,
      unset: '请选择风暴英雄的安装目录',
      checking: '正在检查…',
      unknown: '',
    };
    const show = function (s) {
      box.className = 'folder-check ' + s;
      box.textContent = texts[s] || '';
    };
    show('checking');
    folderStateOf(currentFormValue('game_path')).then(function (s) {
      if (ticket === formFolderTicket) show(s);
    });
  }

  function applySettings() {
    const obj = state.settingsBase ? Object.assign({}, state.settingsBase) : {};
    for (const item of SETTINGS) {
      if (item.key) obj[item.key] = currentFormValue(item.key);
    }
    const text = JSON.stringify(obj);
    TB.send('tb.action.apply_setting', [text]);
    // A new game folder may point into another Wine prefix.
    TB.send('tb.action.get_local_video_list');
    TB.send('tb.action.get_replay_folder');
    state.settingsText = text;
    state.settingsBase = obj;
    ui.settingsWarning.hidden = true;
    fillSettingsForm();
    updateSettingsDirty();
    checkSavedFolder();
    toast('设置已保存', 'ok');
  }

  // ---- status line -------------------------------------------------------------------

  function renderStatus() {
    if (!ui) return;
    const folderTexts = {
      ok: ['ok', '游戏目录：已就绪'],
      missing: ['bad', '游戏目录：未找到游戏'],
      unset: ['bad', '游戏目录：未设置'],
      checking: ['', '游戏目录：检查中'],
      unknown: ['', '游戏目录：读取中'],
    };
    const [cls, text] = folderTexts[state.folderState] || folderTexts.unknown;
    ui.stFolder.className = 'st-item ' + cls;
    ui.stFolder.lastElementChild.textContent = text;

    const total = state.rows.length;
    let count = '';
    if (state.listStatus === 'ready' || total) {
      count = '录像 ' + total + ' 个';
      if (state.search) count += '，显示 ' + ui.list.childElementCount + ' 个';
    }
    ui.stCount.textContent = count;

    const work = [];
    if (state.uploads.active) {
      const rec = state.byPath.get(state.uploads.active);
      let t = '正在上传：' + (rec ? rec.title : TB.titleOf(state.uploads.active));
      if (state.uploads.queue.length) t += '（另有 ' + state.uploads.queue.length + ' 个等待）';
      work.push(t);
    }
    const pending = state.rows.filter((r) => r.status === 'queued' || r.status === 'loading').length;
    if (pending) {
      const done = state.rows.filter((r) => r.status === 'ok' || r.status === 'error').length;
      work.push('读取对局信息 ' + done + '/' + (done + pending));
    }
    ui.stWork.hidden = !work.length;
    ui.stWork.lastElementChild.textContent = work.join('　');

    ui.stGame.hidden = state.gameRunning === null;
    ui.stGame.className = 'st-item' + (state.gameRunning ? ' ok' : '');
    ui.stGame.lastElementChild.textContent = state.gameRunning ? '游戏运行中' : '游戏未运行';

    ui.stVersion.textContent = state.version ? '版本 ' + state.version : '';
  }

  // ---- toasts and in-page dialogs -------------------------------------------------

  function toast(text, kind) {
    if (!ui) return null;
    const node = TB.el('div', { class: 'toast ' + (kind || 'info') }, [TB.el('span', { class: 'toast-mark' }), TB.el('span', { text })]);
    ui.toasts.append(node);
    while (ui.toasts.childElementCount > 4) ui.toasts.firstElementChild.remove();
    setTimeout(function () {
      node.classList.add('leaving');
      setTimeout(() => node.remove(), 200);
    }, kind === 'error' ? 6000 : 3200);
    return node;
  }

  let dialogChain = Promise.resolve();
  let dialogOpen = false;

  function isDialogOpen() {
    return dialogOpen;
  }

  /* One dialog at a time over the whole window; later ones wait their turn.
     Resolves with the chosen button's value (the input's text for the main button
     of a dialog with an input), or null when cancelled. */
  function openDialog(opts) {
    const next = dialogChain.then(() => showDialog(opts));
    dialogChain = next.catch(() => null);
    return next;
  }

  function showDialog(opts) {
    return new Promise(function (resolve) {
      dialogOpen = true;
      const overlay = ui.overlay;
      const before = document.activeElement;
      let input = null;
      let note = null;

      function done(value) {
        overlay.hidden = true;
        overlay.textContent = '';
        document.removeEventListener('keydown', onKey, true);
        dialogOpen = false;
        if (before && before.focus && document.contains(before)) before.focus();
        resolve(value);
      }

      function choose(btn) {
        if (input && btn.main) {
          const problem = opts.input.validate ? opts.input.validate(input.value) : '';
          if (problem) {
            input.classList.add('invalid');
            note.textContent = problem;
            input.focus();
            return;
          }
          done(input.value);
          return;
        }
        done(btn.value);
      }

      function onKey(ev) {
        if (ev.isComposing || ev.keyCode === 229) return;
        if (ev.key === 'Escape') {
          ev.preventDefault();
          ev.stopPropagation();
          done(null);
        } else if (ev.key === 'Enter') {
          const t = ev.target;
          if (t && t.tagName === 'BUTTON') return;
          ev.preventDefault();
          ev.stopPropagation();
          const main = opts.buttons.find((b) => b.main);
          if (main) choose(main);
        }
      }

      const body = TB.el('div', { class: 'tb-dialog-body' }, [TB.el('div', { class: 'tb-selectable', text: opts.message || '' })]);
      if (opts.input) {
        input = TB.el('input', { class: 'tb-input', type: 'text', spellcheck: 'false' });
        input.value = opts.input.value || '';
        input.addEventListener('input', function () {
          input.classList.remove('invalid');
          note.textContent = '';
        });
        note = TB.el('div', { class: 'tb-dialog-note' });
        body.append(input, note);
      }
      const foot = TB.el('div', { class: 'tb-dialog-foot' });
      let mainBtn = null;
      for (const b of opts.buttons) {
        const node = TB.el('button', { class: 'tb-btn ' + (b.kind || ''), text: b.label, onclick: () => choose(b) });
        if (b.main) mainBtn = node;
        foot.append(node);
      }
      const head = TB.el('div', { class: 'tb-dialog-head' + (opts.danger ? ' danger' : '') }, [
        TB.el('span', { class: 'mark' }),
        TB.el('span', { class: 'tb-caption-title', text: opts.title }),
        TB.el('span', { class: 'tb-spacer' }),
        TB.el('button', { class: 'tb-cap-btn close', title: '关闭', onclick: () => done(null) }, [TB.icon(PATH.close)]),
      ]);
      const dialog = TB.el('div', { class: 'tb-dialog in-page' + (opts.wide ? ' wide' : ''), role: 'dialog' }, [head, body, foot]);
      overlay.textContent = '';
      overlay.append(dialog);
      overlay.hidden = false;
      document.addEventListener('keydown', onKey, true);
      if (input) {
        input.focus();
        input.select();
      } else if (mainBtn) {
        mainBtn.focus();
      }
    });
  }
})();
