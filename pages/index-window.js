/* The main page's window frame: the caption band (menu, minimise, tray, close,
   the sections, the game start and the login state), the status line, toasts, and the in-page
   dialogs that ask before a rename, a delete, an upload without an account or
   the window's closing. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state, str, PATH } = page;

  function wireWindow() {
    const ui = page.ui;
    const $ = (id) => document.getElementById(id);
    $('btn-menu').addEventListener('click', function () {
      TB.send('tb.action.mainwnd_dropmenu', [rectOf(this)]);
    });
    for (const btn of document.querySelectorAll('[data-tip]')) {
      btn.addEventListener('pointerdown', () => btn.classList.add('tip-off'));
      btn.addEventListener('pointerleave', () => btn.classList.remove('tip-off'));
    }
    // A window over this one (the sign-in window, a chooser, a menu) takes
    // the focus: no name stays drawn under it.
    window.addEventListener('blur', () => document.documentElement.classList.add('tips-off'));
    window.addEventListener('focus', () => document.documentElement.classList.remove('tips-off'));
    $('btn-min').addEventListener('click', () => TB.send('tb.action.min'));
    $('btn-tray').addEventListener('click', () => TB.send('tb.action.min_to_tray'));
    $('btn-close').addEventListener('click', closeMainWindow);
    $('btn-play-game').addEventListener('click', startGame);
    // Signed in, the name opens the login window all the same: the one place
    // where another account is chosen and a remembered login is let go.
    ui.loginState.addEventListener('click', () => TB.send('tb.action.login_window'));
    for (const name of Object.keys(ui.tabs)) {
      ui.tabs[name].addEventListener('click', () => showSection(name));
    }
  }

  /* The game's state is not known again until the native side answers the
     start, which it does at once; until then a second press sends nothing. */
  let gameStartAsked = false;

  function startGame() {
    if (gameStartAsked || state.gameRunning || page.isWaitingForGame()) return;
    gameStartAsked = true;
    state.gameRunning = null;
    TB.send('tb.action.play_game');
    renderStatus();
  }

  /* A button's rectangle in the page's own pixels, as whole numbers. */
  function rectOf(node) {
    const r = node.getBoundingClientRect();
    const x = Math.max(0, Math.floor(r.left));
    const y = Math.max(0, Math.floor(r.top));
    return [x, y, Math.ceil(r.right) - x, Math.ceil(r.bottom) - y];
  }

  function showSection(name) {
    const ui = page.ui;
    if (!ui || !ui.sections[name]) return;
    state.section = name;
    for (const key of Object.keys(ui.sections)) {
      ui.sections[key].hidden = key !== name;
      ui.tabs[key].classList.toggle('active', key === name);
      ui.tabs[key].setAttribute('aria-selected', key === name ? 'true' : 'false');
    }
    if (name === 'settings') page.checkFormFolder();
  }

  // ---- login, closing, update -----------------------------------------------------

  /* The login page hands over one text. When it is a JSON object, its display
     name and the upload fields are read from it; any other text still means the
     user is logged in. */
  function onLogin(text) {
    const info = TB.parseJson(text);
    let name = '';
    let uploadFields = null;
    let settingsUpload = null;
    if (TB.isObject(info)) {
      name = str(info.nickname) || str(info.name) || str(info.username);
      const field = (k) => (info[k] === undefined || info[k] === null ? '' : String(info[k]));
      const account = {
        app_id: field('app_id'),
        uid: field('uid'),
        access_token: field('access_token'),
        t: field('t'),
        sign: field('sign'),
      };
      const signed = account.uid && account.access_token;
      // The account fields go over https alone: an upload address that is
      // not https counts as none.
      const httpsAddress = (k) => (/^https:\/\/[^/?#]/i.test(str(info[k])) ? str(info[k]) : '');
      const uploadUrl = httpsAddress('upload_url');
      const configUrl = httpsAddress('config_upload_url');
      if (uploadUrl && signed) uploadFields = Object.assign({ url: uploadUrl }, account);
      if (configUrl && signed) settingsUpload = Object.assign({ url: configUrl }, account);
    }
    state.login = { name: name || '已登录', upload: uploadFields, settingsUpload };
    page.ui.loginName.textContent = state.login.name;
    page.ui.loginState.classList.add('signed-in');
    setTip(page.ui.loginState, '已登录 · 点击可更换账号或取消自动登录');
    page.pumpUploads();
    page.renderSupport();
  }

  /* Only what works on this desktop is offered: the notification area needs
     a host that shows the icon, minimising a window manager. */
  const NO_TRAY_LINE = '此桌面没有托盘图标，无法最小化到托盘。';

  function setWindowChoices(tray, minimise) {
    state.windowChoices = { tray, minimise };
    const $ = (id) => document.getElementById(id);
    $('btn-tray').hidden = !tray;
    $('btn-min').hidden = !minimise;
    page.markWindowChoices();
  }

  function closeMainWindow() {
    const mode = state.settingsBase ? str(state.settingsBase.main_wnd_close) : '';
    const can = state.windowChoices;
    if (mode === 'exit') {
      TB.send('tb.action.exit');
    } else if (mode === 'min_to_tray' && can.tray) {
      TB.send('tb.action.min_to_tray');
    } else {
      const middle = can.tray
        ? { label: '最小化到托盘', value: 'tray' }
        : can.minimise
          ? { label: '最小化', value: 'min' }
          : null;
      let message = can.tray ? '要退出风暴坦布，还是最小化到托盘？' : can.minimise ? '要退出风暴坦布，还是最小化窗口？' : '要退出风暴坦布吗？';
      if (state.uploads.active) message = '还有录像正在上传，退出会中断上传。\n要退出风暴坦布吗？';
      if (!can.tray) message += '\n' + NO_TRAY_LINE;
      openDialog({
        title: '关闭风暴坦布',
        message,
        buttons: [{ label: '取消', value: null }].concat(middle ? [middle] : [], [
          { label: '退出', value: 'exit', kind: 'primary', main: true },
        ]),
      }).then(function (v) {
        if (v === 'exit') TB.send('tb.action.exit');
        else if (v === 'tray') TB.send('tb.action.min_to_tray');
        else if (v === 'min') TB.send('tb.action.min');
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

  // ---- status line -------------------------------------------------------------------

  /* Writes only what changed: every write of a text or a class lays out and
     paints the status line again, and the line is rendered on every answer
     while a library is read. */
  /* Sets a property when it changes; whether it did. */
  function put(node, key, value) {
    if (node[key] === value) return false;
    node[key] = value;
    return true;
  }

  function renderStatus() {
    const ui = page.ui;
    if (!ui) return;
    clearTimeout(statusTimer);
    statusTimer = 0;
    const folderClass = { ok: 'ok', missing: 'bad', unset: 'bad' };
    put(ui.stFolder, 'className', 'st-item ' + (folderClass[state.folderState] || ''));
    put(ui.stFolder.lastElementChild, 'textContent', page.folderWords(state.folderState));

    const total = state.rows.length;
    let count = '';
    if (state.listStatus === 'ready' || total) {
      count = '录像 ' + total + ' 个';
      if (state.search) count += '，显示 ' + state.order.length + ' 个';
    }
    put(ui.stCount, 'textContent', count);

    const work = [];
    if (state.uploads.active) {
      const rec = state.byPath.get(state.uploads.active);
      let t = '正在上传：' + page.isolate(rec ? rec.title : TB.titleOf(state.uploads.active));
      if (state.uploads.queue.length) t += '（另有 ' + state.uploads.queue.length + ' 个等待）';
      work.push(t);
    }
    // Counted as answers come, not by walking the list: this runs on every answer.
    const done = state.details.filled;
    const reading = done < total;
    if (reading) work.push('读取对局信息 ' + done + '/' + total);
    put(ui.stWork, 'hidden', !work.length);
    // The reading shows its share on a bar that stands still between answers:
    // a spinner turning for the minute a large library takes would paint the
    // window sixty times a second all along.
    put(ui.stWorkSpinner, 'hidden', !state.uploads.active);
    put(ui.stWorkBar, 'hidden', !reading || !!state.uploads.active);
    // In the form the style gives it back, so that an unchanged share writes nothing.
    if (reading) put(ui.stWorkBar.firstElementChild.style, 'width', Math.round((1000 * done) / total) / 10 + '%');
    put(ui.stWork.lastElementChild, 'textContent', work.join('　'));

    const waiting = page.isWaitingForGame();
    put(ui.stGame, 'hidden', state.gameRunning === null && !waiting);
    put(ui.stGame, 'className', 'st-item' + (waiting ? ' waiting' : state.gameRunning ? ' ok' : ''));
    put(ui.stGame.lastElementChild, 'textContent', waiting ? '正在等待游戏启动…' : state.gameRunning ? '游戏运行中' : '游戏未运行');
    renderGameButton();

    put(ui.stVersion, 'textContent', state.version ? '版本 ' + state.version : '');
  }

  // The count of replays read moves on every answer; shown a few times a
  // second it reads as well.
  const STATUS_DELAY_MS = 250;
  let statusTimer = 0;

  function renderStatusSoon() {
    if (!statusTimer) statusTimer = setTimeout(renderStatus, STATUS_DELAY_MS);
  }

  function renderGameButton() {
    const button = document.getElementById('btn-play-game');
    if (state.gameRunning !== null) gameStartAsked = false;
    const running = state.gameRunning === true;
    const waiting = page.isWaitingForGame();
    // A button that changes under the pointer puts its name away: it named
    // what the button did before.
    if (put(button, 'disabled', running || gameStartAsked || waiting)) button.classList.add('tip-off');
    button.classList.toggle('primary', !running && !waiting);
    put(
      button.lastElementChild,
      'textContent',
      waiting ? '正在等待游戏启动…' : running ? '游戏运行中' : gameStartAsked ? '正在启动…' : '启动游戏'
    );
  }

  /* A control's name, drawn by the page; a new name is put away until the
     pointer comes to the control again. */
  function setTip(node, text) {
    if (node.dataset.tip === text) return;
    node.dataset.tip = text;
    node.classList.add('tip-off');
  }

  // ---- toasts and in-page dialogs -------------------------------------------------

  /* The menus' 论坛 and 风暴坦布社区 both lead to the community's pages: the
     native side opens 风暴坦布社区 itself, 论坛 comes here, and the address
     opens in the user's browser as every window the page asks for does. */
  function visitCommunity() {
    const url = typeof ServiceHosts === 'object' && ServiceHosts ? str(ServiceHosts.community) : '';
    if (url) window.open(url, '_blank');
    else toast('无法打开社区论坛', 'error');
  }

  function toast(text, kind) {
    const ui = page.ui;
    if (!ui) return null;
    const node = TB.el('div', { class: 'toast ' + (kind || 'info') }, [
      TB.el('span', { class: 'toast-mark' }),
      TB.el('span', {}, page.isolatedNodes(text)),
    ]);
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
     of a dialog with an input), or null when cancelled. A button marked `start`
     has the focus at first and is Enter's away from the buttons: a question whose
     main button cannot be undone starts on its cancel, so Enter keeps things. */
  function openDialog(opts) {
    const next = dialogChain.then(() => showDialog(opts));
    dialogChain = next.catch(() => null);
    return next;
  }

  /* A modal <dialog>: while it is open the page behind it is inert, so the
     focus stays in it and no key or click reaches what lies behind it;
     Escape is its cancel. The overlay under it dims the window (the dialog's
     own backdrop would also darken the transparent rounded corners). */
  function showDialog(opts) {
    return new Promise(function (resolve) {
      dialogOpen = true;
      const overlay = page.ui.overlay;
      const before = document.activeElement;
      let input = null;
      let note = null;
      let dialog = null;
      let ended = false;

      function done(value) {
        if (ended) return;
        ended = true;
        if (dialog.open) dialog.close();
        overlay.hidden = true;
        overlay.textContent = '';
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

      // The button a dialog without a text field starts on, and Enter's
      // anywhere but on a button: the one marked `start`, else the main one.
      const start = opts.buttons.find((b) => b.start) || opts.buttons.find((b) => b.main);

      // Enter on a button presses that button; anywhere else in the dialog
      // (its text field, its text) it is the starting button's.
      function onKey(ev) {
        if (ev.key !== 'Enter' || ev.isComposing || ev.keyCode === 229) return;
        const t = ev.target;
        if (t && t.tagName === 'BUTTON') return;
        ev.preventDefault();
        if (start) choose(start);
      }

      const body = TB.el('div', { class: 'tb-dialog-body' }, [TB.el('div', { class: 'tb-selectable' }, page.isolatedNodes(opts.message || ''))]);
      if (opts.input) {
        input = TB.el('input', { class: 'tb-input', type: 'text', spellcheck: 'false', autofocus: true });
        input.value = opts.input.value || '';
        input.addEventListener('input', function () {
          input.classList.remove('invalid');
          note.textContent = '';
        });
        note = TB.el('div', { class: 'tb-dialog-note' });
        body.append(input, note);
      }
      const foot = TB.el('div', { class: 'tb-dialog-foot' });
      for (const b of opts.buttons) {
        foot.append(TB.el('button', { class: 'tb-btn ' + (b.kind || ''), type: 'button', text: b.label, autofocus: !input && b === start, onclick: () => choose(b) }));
      }
      const head = TB.el('div', { class: 'tb-dialog-head' + (opts.danger ? ' danger' : '') }, [
        TB.el('span', { class: 'mark' }),
        TB.el('span', { class: 'tb-caption-title', text: opts.title }),
        TB.el('span', { class: 'tb-spacer' }),
        TB.el('button', { class: 'tb-cap-btn close', type: 'button', title: '关闭', onclick: () => done(null) }, [TB.icon(PATH.close)]),
      ]);
      dialog = TB.el('dialog', { class: 'tb-dialog in-page' + (opts.wide ? ' wide' : '') + (opts.notice ? ' notice' : ''), role: opts.notice ? 'alertdialog' : null, onkeydown: onKey }, [head, body, foot]);
      TB.keepTabWithin(dialog);
      dialog.addEventListener('cancel', function (ev) {
        ev.preventDefault();
        done(null);
      });
      // Closed some other way than through done().
      dialog.addEventListener('close', () => done(null));
      overlay.textContent = '';
      overlay.append(dialog);
      overlay.hidden = false;
      dialog.showModal();
      if (input) input.select();
    });
  }

  // ---- notices -----------------------------------------------------------------------

  /* The client's notices reach this page as alert() calls. A browser's alert
     would stop this page's script until it is closed, and with it the list,
     the sign-in and the status line; so the page shows them itself, in its own
     dialog, and goes on. confirm() and prompt() ask something and keep theirs. */
  function showNotice(message) {
    const text = message === undefined ? '' : String(message);
    TB.whenReady(function () {
      openDialog({
        title: '提示',
        message: text,
        notice: true,
        buttons: [{ label: '确定', value: null, kind: 'primary', main: true }],
      });
    });
  }
  window.alert = showNotice;

  Object.assign(page, {
    wireWindow,
    setWindowChoices,
    NO_TRAY_LINE,
    showSection,
    showNotice,
    onLogin,
    offerUpdate,
    renderStatus,
    renderStatusSoon,
    toast,
    visitCommunity,
    isDialogOpen,
    openDialog,
  });
})(window.MainPage);
