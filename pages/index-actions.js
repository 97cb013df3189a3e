/* The main page's actions on a replay: play, rename, delete and upload, each with
   the answer the native side gives to it. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state, str } = page;

  /* The native side answers a play request when it refuses it, while it waits
     for the game it started for it ("ret" 2), and when that wait is over: "ret"
     0 once the game came, a refusal when it never did. A game that already runs
     gets the replay without a word. */
  const WAITING_RET = 2;
  let playToast = null;
  let waitingForGame = false;

  function isWaitingForGame() {
    return waitingForGame;
  }

  function play(rec) {
    // A second press while the game starts would start a second game.
    if (!rec || waitingForGame) return;
    TB.send('tb.action.play_local_video', [rec.path]);
    if (playToast) playToast.remove();
    playToast = page.toast('正在启动游戏播放录像…', 'info');
  }

  function setWaitingForGame(waiting) {
    if (waitingForGame === waiting) return;
    waitingForGame = waiting;
    page.renderStatus();
    page.renderDetail();
  }

  function onPlayAnswer(text) {
    if (playToast) playToast.remove();
    playToast = null;
    const answer = TB.parseJson(text);
    const ret = TB.isObject(answer) ? answer.ret : undefined;
    setWaitingForGame(ret === WAITING_RET);
    if (ret === WAITING_RET || ret === 0) return;
    if (TB.isObject(answer) && answer.gone === true) {
      forgetGone(str(answer.file));
      return;
    }
    const message = TB.isObject(answer) ? str(answer.message) : '';
    page.toast(message || '无法播放这个录像', 'error');
  }

  function setGameRunning(running) {
    state.gameRunning = running;
    page.renderStatus();
  }

  const BAD_NAME_CHARS = /[\\/:*?"<>|\u0000-\u001f]/;
  // Names Windows keeps for its devices, before the first dot and any spaces
  // ending that part: the game under Wine cannot open such a file.
  const DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9]) *(\.|$)/i;

  /* A new title must stay a plain file name in the replay's own folder: no folder
     separators (which would move the file elsewhere), nothing the game's Windows
     side cannot open, and no name another replay there already has. */
  function checkTitle(rec, title) {
    if (!title) return '名称不能为空';
    if (BAD_NAME_CHARS.test(title)) return '名称不能包含 \\ / : * ? " < > | 等字符';
    if (title === '.' || title === '..' || /[.\s]$/.test(title)) return '名称不能以“.”或空格结尾';
    if (DEVICE_NAME.test(title)) return '名称不能是 CON、PRN、AUX、NUL、COM1、LPT1 等系统设备名';
    if (Array.from(title).length > 120) return '名称太长';
    // The file system holds at most 255 bytes of a name, the extension's included.
    const ext = TB.baseName(rec.path).slice(TB.titleOf(rec.path).length);
    if (new TextEncoder().encode(title + ext).length > 255) return '名称太长：文件名最多 255 字节（约 81 个汉字）';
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
    const title = await page.openDialog({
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
      page.toast('重命名的结果无法读取', 'error');
      return;
    }
    const rec = state.byPath.get(str(answer.orifile));
    if (rec) setBusy(rec, false);
    if (answer.ret !== 0 && answer.gone === true) {
      forgetGone(str(answer.orifile));
      return;
    }
    if (answer.ret !== 0) {
      page.toast(str(answer.message) || '重命名失败', 'error');
      return;
    }
    const newPath = str(answer.newfile);
    if (!rec || !newPath) return;
    state.byPath.delete(rec.path);
    if (state.selected === rec.path) state.selected = newPath;
    const d = state.details;
    const q = d.inflight.indexOf(rec.path);
    if (q >= 0) {
      d.inflight[q] = newPath;
      // The answer names the file as it was asked for.
      let asked = rec.path;
      for (const [was, now] of d.renamed) if (now === rec.path) asked = was;
      d.renamed.set(asked, newPath);
    }
    const u = state.uploads.queue.indexOf(rec.path);
    if (u >= 0) state.uploads.queue[u] = newPath;
    if (state.uploads.active === rec.path) state.uploads.active = newPath;
    rec.path = newPath;
    rec.title = TB.titleOf(newPath);
    if (rec.doc) rec.doc.filename = newPath;
    state.byPath.set(newPath, rec);
    if (rec.el) rec.el.dataset.path = newPath;
    page.renderList();
    // The new title can sort the row far from where it was: it stays chosen and in view.
    if (state.selected === newPath) page.select(newPath, true);
    page.renderDetail();
    page.toast('已重命名为“' + page.isolate(rec.title) + '”', 'ok');
  }

  async function remove(rec) {
    const choice = await page.openDialog({
      title: '删除录像',
      danger: true,
      message: '确定要删除录像“' + page.isolate(rec.title) + '”吗？\n删除后无法恢复。',
      // Deleting cannot be undone: Enter keeps the file, Tab reaches 删除.
      buttons: [
        { label: '取消', value: null, start: true },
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
    if (TB.isObject(answer) && answer.ret !== 0 && answer.gone === true) {
      forgetGone(path);
      return;
    }
    if (!TB.isObject(answer) || answer.ret !== 0) {
      page.toast((TB.isObject(answer) && str(answer.message)) || '删除失败', 'error');
      return;
    }
    if (!rec) return;
    dropRecord(rec);
    page.toast('已删除“' + page.isolate(rec.title) + '”', 'ok');
  }

  /* Takes a replay out of the list, choosing the row after it in its place. */
  function dropRecord(rec) {
    const order = state.order;
    const at = order.indexOf(rec);
    state.rows = state.rows.filter((r) => r !== rec);
    state.byPath.delete(rec.path);
    if (page.isFilled(rec)) state.details.filled--;
    const queued = state.uploads.queue.indexOf(rec.path);
    if (queued >= 0) state.uploads.queue.splice(queued, 1);
    if (state.selected === rec.path) {
      state.selected = null;
      const rest = order.filter((r) => r !== rec);
      const next = rest[Math.min(at, rest.length - 1)];
      if (next) page.select(next.path, true);
    }
    page.renderList();
    page.renderDetail();
  }

  // Readings of the folder for files found gone come at most this often.
  const FOLDER_READ_GAP_MS = 2000;
  let folderReadAgain = 0;
  let folderReadAt = -Infinity;
  /* A replay whose file went outside the client (deleted, moved, renamed):
     the native side said so for an action on it. The page says it in plain
     words, drops the row and reads the folder again, so that a file renamed
     outside comes back under its new name. `quiet` leaves out the words, for
     a row nobody acted on. A file the reading lists again is not gone but
     cannot be reached by its name: the list shows it as such and asks
     nothing more of it (see onReplayList), so no file reads the folder over
     and over. */
  function forgetGone(path, quiet) {
    const rec = path ? state.byPath.get(path) : null;
    const title = rec ? page.isolate(rec.title) : path ? page.isolate(TB.titleOf(path)) : '';
    if (!quiet) page.toast('录像文件已不存在' + (title ? '：“' + title + '”' : '') + '，已从列表中移除', 'error');
    if (rec) dropRecord(rec);
    if (path) state.foundGone.add(path);
    // One reading for a whole folder's worth of files found gone at once.
    if (folderReadAgain) return;
    state.folderReadPending = true;
    folderReadAgain = setTimeout(function () {
      folderReadAgain = 0;
      folderReadAt = performance.now();
      TB.send('tb.action.get_local_video_list');
    }, Math.max(500, folderReadAt + FOLDER_READ_GAP_MS - performance.now()));
  }

  function setBusy(rec, busy) {
    rec.busy = busy;
    if (rec.el) page.fillRow(rec);
    if (state.selected === rec.path) page.renderDetail();
  }

  /* Upload needs the account the login page reported: it names the service and
     the form's account fields. Uploads go one at a time, because the answer does
     not say which replay it belongs to. */
  async function upload(rec) {
    if (!state.login) {
      const go = await page.openDialog({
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
      page.toast('当前登录信息中没有上传所需的账号数据，请重新登录', 'error');
      return;
    }
    if (isUploading(rec.path)) return;
    state.uploads.queue.push(rec.path);
    pumpUploads();
    page.renderDetail();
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
      if (state.selected === u.active) page.renderDetail();
    }
    page.renderStatus();
  }

  /* What the server said in the body of its 200 answer: the words of a JSON
     object, and whether its "ret" refuses. Anything else (an error page, an
     empty body) is not the service's reply, so the replay did not arrive. */
  function serverAnswer(body) {
    const info = TB.parseJson(body);
    if (!TB.isObject(info)) return { words: '服务器返回的内容无法识别', refused: true };
    const words = str(info.msg) || str(info.message);
    const ret = info.ret === undefined || info.ret === null ? 0 : Number(info.ret);
    return { words, refused: ret !== 0 };
  }

  function onUploaded(status, text, reason) {
    const u = state.uploads;
    const path = u.active;
    u.active = null;
    if (status === 'fail' && reason === 'gone') {
      forgetGone(path);
      pumpUploads();
      return;
    }
    const rec = path ? state.byPath.get(path) : null;
    const title = rec ? page.isolate(rec.title) : path ? page.isolate(TB.titleOf(path)) : '';
    const answer = status === 'ok' ? serverAnswer(text) : null;
    if (answer && answer.refused) {
      page.toast((title ? '“' + title + '”上传失败：' : '上传失败：') + (answer.words || '服务器拒绝了这个录像'), 'error');
    } else if (status === 'ok') {
      page.toast('上传成功：' + title + (answer.words ? '（' + answer.words + '）' : ''), 'ok');
    } else {
      page.toast((title ? '“' + title + '”上传失败：' : '上传失败：') + (text || '未知原因'), 'error');
    }
    pumpUploads();
    if (rec && state.selected === rec.path) page.renderDetail();
  }

  Object.assign(page, {
    play,
    isWaitingForGame,
    onPlayAnswer,
    setGameRunning,
    rename,
    onRenamed,
    remove,
    onDeleted,
    forgetGone,
    upload,
    isUploading,
    pumpUploads,
    onUploaded,
    serverAnswer,
  });
})(window.MainPage);
