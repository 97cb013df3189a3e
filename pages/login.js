/* The login page: asks for the remembered login, signs in against the portal
   (tbQuery "postUrl"), remembers the login when asked, and hands the portal's
   answer to the main window. The request and its answer are described in
   README.md ("Signing in"). */
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  let busy = false;

  function showError(text) {
    $('login-error').textContent = text;
  }

  function formBody(fields) {
    return Object.keys(fields)
      .map((k) => encodeURIComponent(k) + '=' + encodeURIComponent(fields[k]))
      .join('&');
  }

  /* The portal answers a JSON object: ret 0 is a sign-in, anything else a refusal
     with its reason in msg. */
  function readAnswer(text) {
    let answer = null;
    try {
      answer = JSON.parse(text);
    } catch (e) {
      return { ok: false, error: '服务器返回的内容无法识别，请稍后再试' };
    }
    if (!TB.isObject(answer)) return { ok: false, error: '服务器返回的内容无法识别，请稍后再试' };
    if (answer.ret === 0) return { ok: true };
    return { ok: false, error: typeof answer.msg === 'string' && answer.msg ? answer.msg : '账号或密码错误' };
  }

  async function signIn() {
    if (busy) return;
    const account = $('account').value.trim();
    const password = $('password').value;
    if (!account || !password) {
      showError('请输入账号和密码');
      return;
    }
    busy = true;
    $('btn-login').disabled = true;
    showError('');
    try {
      const url = ServiceHosts.portal + 'client/login';
      const text = await TB.query('postUrl:' + url + '|' + formBody({ username: account, password: password }));
      const result = readAnswer(text);
      if (!result.ok) {
        showError(result.error);
        return;
      }
      const remember = $('remember').checked;
      const kept = await storeLogin(remember ? [account, password, true] : ['', '', false]);
      // Signed in all the same; the user learns, before the window goes, that the
      // next start will not find what was asked for.
      if (!kept) {
        alert(remember
          ? '已登录，但未能记住登录信息，请检查磁盘空间或文件权限。'
          : '已登录，但未能清除已记住的登录信息，请检查磁盘空间或文件权限。');
      }
      TB.send('tb.action.loginSucc', [text]);
    } catch (failure) {
      // "[0]" is an answer that was no sign-in reply (an error status);
      // any other number is a transfer that failed.
      const answered = failure && /\[0\]/.test(failure.text);
      showError(answered ? '服务器出错，请稍后再试' : '无法连接服务器，请检查网络后重试');
    } finally {
      busy = false;
      $('btn-login').disabled = false;
    }
  }

  /* Stores the login (or empties the store) and resolves with whether the store
     holds it: the client answers "set_login_info" with [kept]. */
  let storeAnswered = null;
  function storeLogin(info) {
    return new Promise(function (resolve) {
      storeAnswered = resolve;
      if (!TB.send('tb.action.set_login_info', info)) {
        storeAnswered = null;
        resolve(false);
      }
    });
  }

  TB.on('tb.action.set_login_info', function (args) {
    const answered = storeAnswered;
    storeAnswered = null;
    if (answered) answered(args[0] === true);
  });

  TB.on('tb.action.get_login_info', function (args) {
    const door = typeof args[0] === 'string' ? args[0] : '';
    const key2 = typeof args[1] === 'string' ? args[1] : '';
    const check = args[2] === true;
    const autoLogin = args[3] === true;
    // What the player may have typed meanwhile stays.
    const untouched = !$('account').value && !$('password').value;
    if (!untouched) return;
    $('account').value = door;
    $('password').value = key2;
    $('remember').checked = check;
    // A remembered account leaves only the password to type.
    if (door && document.activeElement === $('account')) $('password').focus();
    if (check && autoLogin && door && key2) signIn();
  });

  document.addEventListener('DOMContentLoaded', function () {
    TB.watchCaptionHoles(29);
    $('btn-close').addEventListener('click', () => TB.send('tb.action.exit'));
    // Escape closes the window as its close button does; Enter in a field
    // submits the form by itself.
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape' || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      TB.send('tb.action.exit');
    });
    $('account').focus();
    $('login-form').addEventListener('submit', function (event) {
      event.preventDefault();
      signIn();
    });
    TB.send('tb.action.get_login_info');
  });
})();
