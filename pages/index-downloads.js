/* Downloads into a folder under the program folder, with their progress in the
   status line and the finished file's path shown; and the replay panel's
   download of a replay shared as a link. Each download answers under
   its own name ("tb.action.download_local_video#" and its id), so each gets its
   own callback, registered before the request goes out and dropped once the
   download has ended. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { str } = page;
  const REQUEST = 'tb.action.download_local_video';

  const downloads = new Map(); // id -> { url, name, percent }
  let finished = null; // { path, timer } of the last finished download, shown for a while
  let serial = 0;

  /* `folder` is relative to the program folder and ends with a backslash; the
     file keeps the URL's last name. Resolves with the finished file's path, or
     null when the download failed (the page has said why). */
  function download(url, folder) {
    return new Promise(function (resolve) {
      // The native side drops a second request for a URL it is downloading,
      // without a reply: the running download answers both.
      for (const d of downloads.values()) {
        if (d.url === str(url)) {
          d.waiters.push(resolve);
          return;
        }
      }
      const id = Date.now().toString(36) + '-' + ++serial;
      let name = str(url).split(/[?#]/)[0].split('/').pop() || str(url);
      try {
        name = decodeURIComponent(name);
      } catch (e) {
        // Shown as it came.
      }
      downloads.set(id, { url: str(url), name, percent: null, waiters: [resolve] });
      TB.on(REQUEST + '#' + id, (a) => TB.whenReady(() => onReply(id, str(a[0]), str(a[4]))));
      TB.send(REQUEST, [id, str(url), str(folder)]);
      render();
    });
  }

  function onReply(id, status, text) {
    const d = downloads.get(id);
    if (!d) return;
    if (status === 'progress') {
      const percent = parseFloat(text);
      if (isFinite(percent)) d.percent = Math.max(0, Math.min(100, percent));
      render();
      return;
    }
    downloads.delete(id);
    TB.off(REQUEST + '#' + id);
    if (status === 'ok') {
      if (finished) clearTimeout(finished.timer);
      finished = { path: text, timer: setTimeout(() => ((finished = null), render()), 10000) };
      page.toast('下载完成：' + text, 'ok');
      d.waiters.forEach((resolve) => resolve(text));
    } else {
      page.toast('“' + d.name + '”下载失败：' + (text || '未知原因'), 'error');
      d.waiters.forEach((resolve) => resolve(null));
    }
    render();
  }

  /* The first running download with its bar (a length the server did not give
     leaves the bar moving without a figure); otherwise the last finished path. */
  function render() {
    const item = document.getElementById('st-download');
    if (!item) return;
    const [first] = downloads.values();
    const bar = item.querySelector('.st-progress');
    const fill = item.querySelector('.st-progress > i');
    const label = item.lastElementChild;
    item.hidden = !first && !finished;
    item.classList.toggle('ok', !first && !!finished);
    if (first) {
      const known = first.percent !== null;
      bar.classList.toggle('unknown', !known);
      fill.style.width = known ? first.percent + '%' : '';
      let t = '正在下载：' + first.name + (known ? ' ' + first.percent.toFixed(2) + '%' : '');
      if (downloads.size > 1) t += '（另有 ' + (downloads.size - 1) + ' 个）';
      label.textContent = t;
      item.title = first.url;
    } else if (finished) {
      bar.classList.remove('unknown');
      fill.style.width = '100%';
      label.textContent = '已下载到：' + finished.path;
      item.title = finished.path;
    }
  }

  // ---- a replay shared as a link ------------------------------------------------

  /* Replays fetched by their address go into this folder under the program
     folder (not the game's replay folder, which the client only reads). */
  const LINK_FOLDER = '录像下载';
  const CHECK = 'tb.action.is_url_already_downloaded';
  const checks = new Map(); // token -> resolve
  let checkSerial = 0;

  /* The name the file gets: the address's last part, as the native side
     takes it (after the last '/', '\\' or ':'). */
  function linkFileName(address) {
    return address.slice(Math.max(address.lastIndexOf('/'), address.lastIndexOf('\\'), address.lastIndexOf(':')) + 1);
  }

  /* What is wrong with an address typed in, or '' when it names a replay
     over http or https. The name must end as a replay's does, since it is
     the file's name and the game opens replays by it. */
  function checkReplayLink(address) {
    if (!address) return '请输入录像的下载地址';
    let url = null;
    try {
      url = new URL(address);
    } catch (e) {
      url = null;
    }
    if (!url || !/^https?:\/\//i.test(address) || (url.protocol !== 'http:' && url.protocol !== 'https:')) {
      return '只能从 http:// 或 https:// 开头的地址下载录像';
    }
    if (url.username || url.password) return '地址中不能包含用户名或密码';
    const name = linkFileName(address);
    // The extension as the game writes it, letter case counting: the client
    // lists and plays only such files.
    if (!/^[^?#]+\.StormReplay$/.test(name)) {
      return '地址必须以录像文件名结尾（如 …/比赛.StormReplay，大小写一致），且后面不能带“?”或“#”参数';
    }
    if (/[\u0000-\u001f*"<>|]/.test(name)) return '地址中的文件名含有不能用作文件名的字符';
    return '';
  }

  /* Asks the native side whether `relative` (below the program folder)
     exists; resolves with { exists, path }. */
  function isDownloaded(relative, address) {
    return new Promise(function (resolve) {
      const token = 'link-' + ++checkSerial;
      checks.set(token, resolve);
      TB.send(CHECK, [token, address, relative]);
    });
  }

  function onDownloadedCheck(exists, token, address, path) {
    const resolve = checks.get(token);
    if (!resolve) return;
    checks.delete(token);
    resolve({ exists, path });
  }

  async function offerToPlay(title, words, path) {
    const choice = await page.openDialog({
      title,
      message: words + '\n' + path,
      buttons: [
        { label: '关闭', value: null },
        { label: '播放录像', value: 'play', kind: 'primary', main: true },
      ],
    });
    if (choice === 'play') page.play({ path });
  }

  async function downloadReplayLink() {
    const typed = await page.openDialog({
      title: '从链接下载录像',
      message: '输入录像的下载地址（http:// 或 https://）：\n录像将保存到程序文件夹下的“' + LINK_FOLDER + '”文件夹。',
      input: { value: '', validate: (v) => checkReplayLink(v.trim()) },
      buttons: [
        { label: '取消', value: null },
        { label: '下载', value: 'ok', kind: 'primary', main: true },
      ],
    });
    if (typed === null || typed === undefined) return;
    const address = typed.trim();
    const name = linkFileName(address);
    const there = await isDownloaded(LINK_FOLDER + '\\' + name, address);
    if (there.exists) {
      offerToPlay('录像已下载过', '这个录像已在“' + LINK_FOLDER + '”文件夹中，没有再次下载：', there.path);
      return;
    }
    const path = await download(address, LINK_FOLDER + '\\');
    if (path) offerToPlay('录像下载完成', '录像已下载到程序文件夹下的“' + LINK_FOLDER + '”文件夹：', path);
  }

  Object.assign(page, { download, downloadReplayLink, onDownloadedCheck });
})(window.MainPage);
