/* Downloads into a folder under the program folder, with their progress in the
   status line and the finished file's path shown. Each download answers under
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

  Object.assign(page, { download });
})(window.MainPage);
