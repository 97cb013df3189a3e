/* The main page's shared state, its table of elements, and the table of the
   messages it answers; the first of the main page's scripts.

   The main page is a few plain scripts loaded in order (see index.html), each
   adding its functions to one namespace, `MainPage`: this file, then the list,
   the details, the actions, the settings and the window's frame. A script calls
   another's functions through the namespace, at the time of the call, so that
   the order of the scripts matters only for this one.

   Every message callback is registered here, before the page sends anything, and
   in the same script as the start-up: a message that arrives early waits for the
   document behind the start-up, which must therefore be queued first. Replies of
   the main window carry no request id, so requests whose answers could be
   confused are kept to one in flight (uploads), matched by what the answer
   names (details, rename) or by order (details that failed, answered in
   request order by the native side's one worker; delete, answered at once). */
'use strict';

(function () {
  const TB = window.TB;

  const CAPTION_HEIGHT = 72;

  const page = {
    ui: null, // the page's elements, once the document is there
  };
  window.MainPage = page;

  // Icon outlines (24 x 24, stroked).
  page.PATH = {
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

  const str = (v) => (typeof v === 'string' ? v : '');
  page.str = str;
  // What a replay read whole shows for a map title it does not hold.
  page.UNKNOWN_MAP = '未知地图';
  // A replay whose file the game is still writing: read once it is complete.
  page.WRITING_TEXT = '录像正在写入…';
  // A listed replay whose file was found gone by its name: its row's failure.
  page.UNREACHABLE_TEXT = '无法按列出的名字打开这个文件';

  /* A name from a file or a replay set inside other words: isolated (first
     strong isolate ... pop directional isolate), so that bidirectional
     controls in it reorder nothing around it. Names in elements of their
     own are isolated by the page's styles. */
  page.isolate = (text) => '\u2068' + text + '\u2069';

  /* Text holding isolated names as nodes to show: each name in a <bdi> of
     its own, which isolates it as the marks do, without leaving invisible
     marks in the text a user copies. */
  page.isolatedNodes = function (text) {
    const nodes = [];
    const parts = String(text).split(/\u2068([^\u2068\u2069]*)\u2069/);
    for (let i = 0; i < parts.length; i++) {
      if (!parts[i]) continue;
      nodes.push(i % 2 ? TB.el('bdi', { text: parts[i] }) : document.createTextNode(parts[i]));
    }
    return nodes;
  };

  // ---- state -----------------------------------------------------------------

  const state = {
    rows: [], // replay records, in the order the list gave them
    byPath: new Map(),
    selected: null, // path of the selected replay
    selectedByPage: false, // chosen by the page (at start, or for a row gone from view), not the user
    listStatus: 'loading', // loading | ready | error
    listError: '',
    search: '',
    // Every start lists the newest first: the pages keep nothing of their
    // own beyond a run, so a choice remembered only for the run would
    // come back at a reload and be lost at the next start.
    sort: { key: 'date', dir: 'desc' },
    section: 'replays',
    settingsText: null, // the settings text as last received or applied
    settingsBase: null, // its parsed object, or null when it is not a JSON object
    version: '',
    login: null, // { name, upload, settingsUpload } once the login page reported success
    gameRunning: null,
    folderState: 'unknown', // unknown | checking | ok | missing | unset
    order: [], // the rows that pass the search, in the chosen order, as drawn
    details: { inflight: [], renamed: new Map(), soon: [], cursor: 0, restCursor: 0, filled: 0, late: [] },
    uploads: { active: null, queue: [] },
    deletes: [], // paths whose delete answer is awaited, in request order
    foundGone: new Set(), // paths found gone since the folder was last read
    writing: new Set(), // paths whose files are still being written: read once they settle
    folderReadPending: false, // a reading of the folder for them is due or under way
    // What the window can do on this desktop besides closing, as the native
    // side tells it: go to the notification area, be minimised.
    windowChoices: { tray: true, minimise: true },
  };
  page.state = state;

  // ---- a replay record -------------------------------------------------------

  /* A replay record: what the list said, plus the match data once its details
     arrive. status: none | loading | ok | error. The summary is all the
     row, the search and the sorts need; the details pane needs the document. */
  page.makeRecord = function (path, title, date, isNew) {
    return {
      path,
      title,
      date,
      isNew: !!isNew,
      status: 'none',
      doc: null,
      summary: null,
      error: '',
      busy: false,
      el: null,
      // The client could not read this file at an earlier start: it is read
      // after the others, since a damaged file can hold the reader up for
      // seconds, and it is not chosen for the player.
      failedBefore: false,
    };
  };

  /* Whether a row has what it shows: its summary or its failure. */
  page.isFilled = function (rec) {
    return !!rec.summary || rec.status === 'error';
  };

  function mapOf(rec) {
    return rec.summary ? rec.summary.map : '';
  }

  function lengthOf(rec) {
    return rec.summary ? rec.summary.length : -1;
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
    return rec.summary ? rec.summary.result : '';
  }

  /* What the row, the search and the sorts need of a document. */
  function summarise(rec) {
    const doc = rec.doc;
    const me = ownPlayer(rec);
    const names = [];
    for (const p of playersOf(rec)) names.push(str(p.heroName), str(p.playerName));
    return {
      map: str(doc.mapName),
      length: Number.isFinite(doc.duration) && doc.duration >= 0 ? doc.duration : -1,
      result: me && me.result === 1 ? 'win' : me && me.result === 2 ? 'loss' : '',
      find: names.filter(Boolean).join('\n').toLowerCase(),
    };
  }

  Object.assign(page, { mapOf, lengthOf, playersOf, ownPlayer, resultOf, summarise });

  // ---- messages from the native side ------------------------------------------

  function onMessage(name, handler) {
    TB.on(name, function (args) {
      TB.whenReady(function () {
        handler(args);
      });
    });
  }

  onMessage('tb.action.get_local_video_list', (a) => page.onReplayList(str(a[0])));
  onMessage('tb.action.get_replay_details', (a) =>
    page.onReplayDetails(a[0] === true, str(a[1]), a[2] === true, str(a[3]))
  );
  onMessage('tb.action.notifyReplayAdd', (a) => page.onReplayAdded(str(a[0])));
  onMessage('tb.action.notifyReplayChanged', (a) => page.onReplayChanged(str(a[0])));
  onMessage('tb.action.notifyReplayWriting', (a) => page.onReplayWriting(str(a[0])));
  onMessage('tb.action.rename_local_video', (a) => page.onRenamed(str(a[0])));
  onMessage('tb.action.delete_local_video', (a) => page.onDeleted(str(a[0])));
  onMessage('tb.action.play_local_video', (a) => page.onPlayAnswer(str(a[0])));
  onMessage('tb.action.play_game', (a) => page.setGameRunning(a[0] === true));
  onMessage('tb.action.is_url_already_downloaded', (a) =>
    page.onDownloadedCheck(a[0] === true, str(a[1]), str(a[2]), str(a[3])));
  onMessage('tb.action.upload_usr_config', (a) => page.onSettingsSent(str(a[0]), str(a[1])));
  onMessage('tb.action.upload_local_video', (a) => page.onUploaded(str(a[0]), str(a[1]), str(a[2])));
  onMessage('tb.action.get_config', (a) => page.onConfig(str(a[0]), str(a[1]), str(a[2]), str(a[3])));
  onMessage('tb.action.notify_app_config', (a) => page.onConfig(str(a[0]), str(a[1]), str(a[2]), str(a[3])));
  onMessage('tb.action.apply_setting', (a) => page.onSettingsApplied(a[0] === true, str(a[1])));
  onMessage('tb.action.showOptions', () => page.showSection('settings'));
  onMessage('tb.action.loginSucc', (a) => page.onLogin(str(a[0])));
  onMessage('tb.action.need_auto_login', (a) => {
    if (a[0] === true && !state.login) TB.send('tb.action.auto_login');
  });
  onMessage('tb.action.menuQuit', () => TB.send('tb.action.exit'));
  onMessage('tb.action.window_choices', (a) => page.setWindowChoices(a[0] === true, a[1] === true));
  onMessage('tb.action.show_update_wnd', (a) => page.offerUpdate(str(a[0])));
  onMessage('tb.action.visit_bbs', () => page.visitCommunity());
  onMessage('tb.action.get_replay_folder', (a) =>
    page.showReplayFolder(a[0] === true, str(a[1]), str(a[2])));

  // ---- start-up ----------------------------------------------------------------

  TB.watchCaptionHoles(CAPTION_HEIGHT);

  TB.whenReady(function () {
    page.ui = findElements();
    page.wireWindow();
    page.wireList();
    page.wireSettings();
    page.wireSupport();
    page.renderSortButtons();
    page.renderList();
    page.renderDetail();
    page.renderSettings();
    page.renderStatus();
    TB.send('tb.action.get_config');
    TB.send('tb.action.get_local_video_list');
    TB.send('tb.action.get_replay_folder');
  });

  TB.whenLoaded(function () {
    TB.send('tb.action.page_load_finished');
  });

  function findElements() {
    const $ = (id) => document.getElementById(id);
    return {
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
      stWorkSpinner: document.querySelector('#st-work .tb-spinner'),
      stWorkBar: document.querySelector('#st-work .st-progress'),
      stGame: $('st-game'),
      stVersion: $('st-version'),
      toasts: $('toasts'),
      overlay: $('overlay'),
      fields: {},
    };
  }
})();
