/* Sending the settings file for support, from the settings page. Offered only
   while the sign-in names an https address for it (the file goes with the
   account's token), and always said before it goes. */
'use strict';

(function (page) {
  const TB = window.TB;
  const { state } = page;
  const REQUEST = 'tb.action.upload_usr_config';
  // Relative to the program folder, as the request names it.
  const SETTINGS_FILE = 'config\\HosSetting.tbcfg';
  let sending = false;

  function target() {
    return state.login && state.login.settingsUpload ? state.login.settingsUpload : null;
  }

  function wireSupport() {
    document.getElementById('settings-send').addEventListener('click', sendSettingsFile);
    renderSupport();
  }

  function renderSupport() {
    const btn = document.getElementById('settings-send');
    if (!btn) return;
    btn.hidden = !target();
    btn.disabled = sending;
    btn.textContent = sending ? '正在发送设置文件…' : '发送设置文件给客服';
  }

  async function sendSettingsFile() {
    const f = target();
    if (!f || sending) return;
    const unsaved = !document.getElementById('settings-dirty').hidden;
    const choice = await page.openDialog({
      title: '发送设置文件',
      message:
        '将发送以下内容，供客服查找问题：\n' +
        '· 设置文件：程序文件夹下的 ' + SETTINGS_FILE + '（游戏目录等全部设置）\n' +
        '· 当前账号的登录信息：uid、access_token、app_id、t、sign\n' +
        '发送到：' + f.url +
        (unsaved ? '\n尚未保存的更改不会包含在内。' : '') +
        '\n要发送吗？',
      buttons: [
        { label: '取消', value: null },
        { label: '发送', value: 'send', kind: 'primary', main: true },
      ],
    });
    if (choice !== 'send' || sending || target() !== f) return;
    sending = true;
    renderSupport();
    TB.send(REQUEST, [f.url, f.app_id, f.uid, f.access_token, f.t, f.sign, SETTINGS_FILE]);
  }

  function onSettingsSent(status, text) {
    if (!sending) return;
    sending = false;
    renderSupport();
    const answer = status === 'ok' ? page.serverAnswer(text) : null;
    if (answer && !answer.refused) {
      page.toast('设置文件已发送' + (answer.words ? '（' + answer.words + '）' : ''), 'ok');
    } else {
      const why = answer ? answer.words || '服务器没有接收这个文件' : text || '未知原因';
      page.toast('设置文件发送失败：' + why, 'error');
    }
  }

  Object.assign(page, { wireSupport, renderSupport, onSettingsSent });
})(window.MainPage);
