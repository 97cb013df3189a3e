/* The main page's settings: a form over every key of the settings file, the game
   folder chosen through "SelectPath" and checked through "isFileExist", and the
   whole settings object sent back through "apply_setting", whose answer
   [saved, keptCopy] tells whether the file now holds it, and where the text it
   replaced was kept when the client could not read that text. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state, str, PATH } = page;

  const GAME_EXE = 'Heroes of the Storm.exe';

  /* The words for a game folder's state: the status line, the settings panel
     and its browse all answer with these, so the player meets one wording. */
  const FOLDER_WORDS = {
    ok: '已找到游戏',
    missing: '未找到游戏（目录中没有 ' + GAME_EXE + '）',
    unset: '未设置',
    checking: '检查中',
    unknown: '读取中',
  };

  function folderWords(s) {
    return '游戏目录：' + (FOLDER_WORDS[s] || FOLDER_WORDS.unknown);
  }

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
    { key: 'check_update_when_start', type: 'bool', label: '启动时检查更新', fallback: true, needs: 'updates' },
    { key: 'restart_when_updated', type: 'bool', label: '更新完成后自动重新启动', fallback: false, needs: 'updates' },
    { group: '窗口与账号' },
    { key: 'main_wnd_close', type: 'choice', label: '关闭主窗口时', choices: CLOSE_CHOICES, fallback: 'exit_with_notice' },
    { key: 'bind_charictor', type: 'bool', label: '绑定游戏角色', fallback: true },
  ];

  /* A build may come without a service a setting works with (ServiceHosts,
     written by the client, says which it has). Such a setting is shown off and
     cannot be switched, with the reason below it; the file keeps its value,
     for a build that has the service. */
  const MISSING_SERVICE = { updates: '此版本没有提供更新服务' };

  function missingService(item) {
    if (!item.needs) return '';
    const hosts = typeof ServiceHosts === 'object' && ServiceHosts ? ServiceHosts : null;
    return hosts && hosts[item.needs] === false ? MISSING_SERVICE[item.needs] : '';
  }

  /* The save waiting for its answer: what was sent, and the folder before it. */
  let pendingSave = null;

  function wireSettings() {
    const ui = page.ui;
    ui.settingsApply.addEventListener('click', applySettings);
    ui.settingsRevert.addEventListener('click', function () {
      fillSettingsForm();
      updateSettingsDirty();
    });
  }

  /* Whether the player was told that the settings file could not be read:
     once a run is enough. */
  let unreadableSaid = false;

  /* unreadableFile: the settings file's path when the client found it but
     could not read it (it then goes by the defaults and saves nothing
     there); empty otherwise. keptCopy: when the client cannot read the text
     it holds (a typo, nesting too deep), where a save keeps that text before
     replacing it; empty otherwise. The client's reading decides: text it
     cannot read is shown as the defaults even when this page could read it,
     since a save of what this page made of it would not be what the client
     goes by. */
  function onConfig(settingsText, version, unreadableFile, keptCopy) {
    const ui = page.ui;
    state.version = version === 'unknow version' ? '' : version;
    const wasDirty = isSettingsDirty();
    state.settingsText = settingsText;
    const parsed = keptCopy ? null : TB.parseJson(settingsText);
    state.settingsBase = TB.isObject(parsed) ? parsed : null;
    if (!wasDirty) fillSettingsForm();
    updateSettingsDirty();
    if (unreadableFile) {
      ui.settingsWarning.hidden = false;
      ui.settingsWarning.textContent = '设置文件无法读取（' + unreadableFile + '），下面显示的是默认值；' +
        '在移走这个文件、或修复它并重新启动客户端之前，设置无法保存。';
      if (!unreadableSaid) {
        unreadableSaid = true;
        page.toast('设置文件无法读取，本次使用默认设置：' + unreadableFile, 'error');
      }
    } else {
      ui.settingsWarning.hidden = !!state.settingsBase;
      ui.settingsWarning.textContent = state.settingsBase ? '' : unreadableTextWords(keptCopy);
    }
    ui.settingsVersion.textContent = state.version || '未知';
    checkSavedFolder();
    page.renderStatus();
  }

  function unreadableTextWords(keptCopy) {
    const lead = '设置文件的内容无法读取，下面显示的是默认值；';
    return keptCopy
      ? lead + '保存时原内容会先另存为 ' + keptCopy + '，再用这些设置替换它。'
      : lead + '保存后会用这些设置替换它。';
  }

  function baseValue(item) {
    const v = state.settingsBase ? state.settingsBase[item.key] : undefined;
    if (item.type === 'bool') return typeof v === 'boolean' ? v : item.fallback;
    return typeof v === 'string' ? v : item.fallback;
  }

  function renderSettings() {
    const ui = page.ui;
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
      const missing = missingService(item);
      if (item.type === 'bool') {
        control = TB.el('input', { id, class: 'tb-switch', type: 'checkbox', disabled: !!missing });
        control.addEventListener('change', updateSettingsDirty);
      } else if (item.type === 'choice') {
        control = TB.el('select', { id, class: 'tb-input choice' });
        control.addEventListener('change', updateSettingsDirty);
        control.addEventListener('change', markWindowChoices);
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
        item.hint ? TB.el('span', { id: 'hint-' + item.key, class: 'setting-hint', text: item.hint }) : null,
        missing ? TB.el('span', { id: id + '-missing', class: 'setting-hint', text: missing }) : null,
      ]);
      const row = TB.el('div', { class: 'setting setting-' + item.type }, [labelBox, control]);
      if (item.type === 'path') {
        row.append(TB.el('div', { id: 'folder-check', class: 'folder-check' }));
      }
      if (item.key === 'main_wnd_close') {
        row.append(TB.el('div', { id: 'close-choice-note', class: 'setting-note', hidden: true }));
      }
      group.append(row);
    }
    fillSettingsForm();
  }

  function fillSettingsForm() {
    for (const item of SETTINGS) {
      if (!item.key) continue;
      const field = page.ui.fields[item.key];
      const value = baseValue(item);
      if (item.type === 'bool') {
        field.checked = value && !missingService(item);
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
    markWindowChoices();
    checkFormFolder();
  }

  /* The close choice the desktop cannot carry out is not offered; a file
     that holds it already keeps it, and the note says why closing asks.
     Started hidden, the window waits where this desktop can bring it back. */
  function markWindowChoices() {
    const field = page.ui && page.ui.fields.main_wnd_close;
    if (!field) return;
    const { tray, minimise } = state.windowChoices;
    const startHint = document.getElementById('hint-show_when_start');
    if (startHint) {
      const item = SETTINGS.find((s) => s.key === 'show_when_start');
      startHint.textContent = tray ? item.hint : minimise ? '此桌面没有托盘图标：关闭后启动时窗口最小化' : '此桌面没有托盘图标：关闭后启动时窗口照常显示';
    }
    for (const option of field.options) {
      if (option.value === 'min_to_tray') option.disabled = !tray;
    }
    const note = document.getElementById('close-choice-note');
    if (note) {
      note.hidden = tray;
      note.textContent = tray ? '' : page.NO_TRAY_LINE + (field.value === 'min_to_tray' ? '关闭时会先询问。' : '');
    }
  }

  function currentFormValue(key) {
    const item = SETTINGS.find((s) => s.key === key);
    const field = page.ui && page.ui.fields[key];
    if (!item || !field) return item ? item.fallback : undefined;
    if (missingService(item)) return baseValue(item);
    if (item.type === 'bool') return field.checked;
    if (item.type === 'path') return field.value.trim();
    return field.value;
  }

  function isSettingsDirty() {
    if (!page.ui || !page.ui.fields.game_path) return false;
    return SETTINGS.some((item) => item.key && currentFormValue(item.key) !== baseValue(item));
  }

  function updateSettingsDirty() {
    const ui = page.ui;
    const dirty = isSettingsDirty();
    ui.settingsDirty.hidden = !dirty;
    ui.settingsRevert.disabled = !dirty;
    // Nothing is saved before the settings were read: that would overwrite them.
    ui.settingsApply.disabled =
      state.settingsText === null || !!pendingSave || (!dirty && !!state.settingsBase);
  }

  async function chooseGameFolder() {
    const current = currentFormValue('game_path');
    // "|" separates the query's items, so a folder holding one cannot be the start.
    const request = 'SelectPath:选择风暴英雄的安装目录' + (current && !current.includes('|') ? '|' + current : '');
    try {
      const folder = await TB.query(request);
      if (!folder) return; // cancelled
      page.ui.fields.game_path.value = folder;
      updateSettingsDirty();
      checkFormFolder();
    } catch (err) {
      page.toast(err.text || '无法打开目录选择窗口', 'error');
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
    page.renderStatus();
    folderStateOf(baseValue(GAME_PATH_ITEM)).then(function (s) {
      if (ticket !== savedFolderTicket) return;
      state.folderState = s;
      page.renderStatus();
    });
  }

  let formFolderTicket = 0;
  /* The settings panel tells the state of the folder being edited. */
  function checkFormFolder() {
    const box = document.getElementById('folder-check');
    if (!box) return;
    const ticket = ++formFolderTicket;
    const show = function (s) {
      box.className = 'folder-check ' + s;
      // A check that could not be made says nothing rather than guess.
      box.textContent = s === 'unknown' ? '' : folderWords(s);
    };
    show('checking');
    folderStateOf(currentFormValue('game_path')).then(function (s) {
      if (ticket === formFolderTicket) show(s);
    });
  }

  function applySettings() {
    if (pendingSave) return;
    const obj = state.settingsBase ? Object.assign({}, state.settingsBase) : {};
    for (const item of SETTINGS) {
      if (item.key) obj[item.key] = currentFormValue(item.key);
    }
    const text = JSON.stringify(obj);
    pendingSave = { text, obj, folderBefore: baseValue(GAME_PATH_ITEM) };
    updateSettingsDirty();
    TB.send('tb.action.apply_setting', [text]);
  }

  /* The client's answer to a save. Only a save the file holds becomes the
     settings the form compares with; one that failed leaves the form as the
     user edited it, still to be saved. */
  function onSettingsApplied(saved, keptCopy) {
    const save = pendingSave;
    pendingSave = null;
    if (!save) return;
    if (!saved) {
      updateSettingsDirty();
      page.toast('设置保存失败，请检查磁盘空间或文件权限。', 'error');
      return;
    }
    // A new game folder may point into another Wine prefix.
    TB.send('tb.action.get_local_video_list');
    TB.send('tb.action.get_replay_folder');
    state.settingsText = save.text;
    state.settingsBase = save.obj;
    page.ui.settingsWarning.hidden = true;
    fillSettingsForm();
    updateSettingsDirty();
    checkSavedFolder();
    if (keptCopy) page.toast('无法读取的原设置内容已另存为 ' + keptCopy, 'ok');
    sayWhatWasSaved(save.folderBefore !== save.obj.game_path ? save.obj.game_path : null);
  }

  /* One answer per save. A new folder without the game is answered by the
     client's own notice (which also opens these settings), so the page adds no
     "saved" beside it; every other save is simply saved. */
  function sayWhatWasSaved(newFolder) {
    if (newFolder === null) {
      page.toast('设置已保存', 'ok');
      return;
    }
    folderStateOf(newFolder).then(function (s) {
      if (s === 'ok' || s === 'unknown') page.toast('设置已保存', 'ok');
    });
  }

  /* Opens the settings with the game folder's field in view and focused: the
     place a player without the game found has to go. */
  function showGameFolderSetting() {
    page.showSection('settings');
    const field = page.ui && page.ui.fields.game_path;
    if (!field) return;
    field.scrollIntoView({ block: 'center' });
    field.focus();
  }

  /* Where the client found no game: what to do first, with a button that
     leads there, and the places it searched below, in smaller type. */
  function renderGameMissing(box, searched) {
    box.textContent = '';
    box.append(
      TB.el('div', { class: 'game-missing-lead' }, [
        TB.el('div', { class: 'game-missing-text' }, [
          TB.el('div', { class: 'game-missing-title', text: '没有找到风暴英雄' }),
          TB.el('div', { text: '请在设置中指定游戏目录，客户端会在游戏所在的 Wine 前缀中找到录像。' }),
        ]),
        TB.el('button', { class: 'tb-btn primary', onclick: showGameFolderSetting }, [
          TB.icon(PATH.folder),
          TB.el('span', { text: '设置游戏目录' }),
        ]),
      ]),
      TB.el('div', { class: 'game-missing-searched tb-faint', text: searched })
    );
  }

  Object.assign(page, {
    wireSettings,
    onConfig,
    onSettingsApplied,
    renderSettings,
    checkFormFolder,
    folderWords,
    showGameFolderSetting,
    renderGameMissing,
    markWindowChoices,
  });
})(window.MainPage);
