/* The login page: asks for the remembered login, signs in against the portal
   (tbQuery "postUrl"), remembers the login when asked, and hands the portal's
   answer to the main window. The request and its answer are described in
   README.md ("Signing in").

   The window also comes up for a player already signed in (a click on the
   name in the main window): unticking "remember" there forgets the stored
   login at once, without asking the portal anything. */
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);

  const NO_SERVICE = '此版本没有提供登录服务，无法登录。';
  const INSECURE_PORTAL = '登录服务器未使用加密连接，无法登录。';

  /* The sign-in waiting for the portal: a number per try, so that an answer
     to a try the player gave up is never taken for the current one. */
  let attempt = 0;
  let waitingForPortal = false;
  let busy = false;
  // What the store held when the page was given it: unticking forgets only
  // a login that is remembered, and only the password that came from there.
  let remembered = { check: false, password: '' };
  let forgetting = false;
  // The login store's path when the client may not use what is there (a
  // link, a file far too large): nothing is remembered or forgotten then,
  // and the player has been told so once, as the window opened.
  let storeUnusable = '';

  function hasService() {
    return !(typeof ServiceHosts === 'object' && ServiceHosts && ServiceHosts.signIn === false);
  }

  function showError(text) {
    $('login-error').classList.remove('notice');
    $('login-error').textContent = text;
  }

  function showNotice(text) {
    $('login-error').classList.add('notice');
    $('login-error').textContent = text;
  }

  /* While the portal is asked, the form stays as it was sent and says that it
     is signing in; a cancel (the button or Escape) ends the wait. */
  function setBusy(on) {
    busy = on;
    waitingForPortal = on;
    for (const id of ['account', 'password']) $(id).disabled = on;
    $('remember').disabled = on || !!storeUnusable;
    $('btn-login').disabled = on || !hasService();
    $('btn-login').textContent = on ? '登录中…' : '登 录';
    $('login-status').hidden = !on;
    $('btn-cancel').hidden = !on;
    if (on) {
      showError('');
    } else {
      // The keys go back where the player types next.
      const field = $('account').value ? $('password') : $('account');
      if (!document.activeElement || document.activeElement === document.body) field.focus();
    }
  }

  function cancelSignIn() {
    if (!waitingForPortal) return false;
    attempt++;
    setBusy(false);
    showNotice('已取消登录。');
    return true;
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
    if (busy || forgetting) return;
    if (!hasService()) {
      showNotice(NO_SERVICE);
      return;
    }
    const account = $('account').value.trim();
    const password = $('password').value;
    if (!account || !password) {
      showError('请输入账号和密码');
      return;
    }
    const mine = ++attempt;
    setBusy(true);
    let text;
    try {
      const url = ServiceHosts.portal + 'client/login';
      text = await TB.query('postUrl:' + url + '|' + formBody({ username: account, password: password }));
    } catch (failure) {
      if (mine !== attempt) return;
      setBusy(false);
      const text = failure && typeof failure.text === 'string' ? failure.text : '';
      // The client sends the password over verified https alone: a portal
      // named otherwise was sent nothing.
      if (/未使用加密连接/.test(text)) {
        showError(INSECURE_PORTAL);
        return;
      }
      // "[0]" is an answer that was no sign-in reply (an error status);
      // any other number is a transfer that failed.
      const answered = /\[0\]/.test(text);
      showError(answered ? '服务器出错，请稍后再试' : '无法连接服务器，请检查网络后重试');
      return;
    }
    // Given up meanwhile: the player is no longer waiting for this one.
    if (mine !== attempt) return;
    const result = readAnswer(text);
    if (!result.ok) {
      setBusy(false);
      showError(result.error);
      return;
    }
    // Signed in: too late to cancel; the login is stored before the window goes.
    waitingForPortal = false;
    $('btn-cancel').hidden = true;
    const remember = $('remember').checked;
    // A store the client may not use was named as the window opened: it is
    // neither tried nor complained of again.
    const kept = storeUnusable ? true : await storeLogin(remember ? [account, password, true] : ['', '', false]);
    // Signed in all the same; the user learns, before the window goes, that the
    // next start will not find what was asked for.
    if (!kept) {
      alert(remember
        ? '已登录，但未能记住登录信息，请检查磁盘空间或文件权限。'
        : '已登录，但未能清除已记住的登录信息，请检查磁盘空间或文件权限。');
    }
    TB.send('tb.action.loginSucc', [text]);
  }

  /* Unticked over a remembered login: the stored login is forgotten now, not
     at the next sign-in, so that the next start signs nobody in. A store that
     cannot be written keeps the box ticked and says so. */
  async function forgetRememberedLogin() {
    if (forgetting || busy || !remembered.check) return;
    forgetting = true;
    $('remember').disabled = true;
    const kept = await storeLogin(['', '', false]);
    forgetting = false;
    $('remember').disabled = false;
    if (!kept) {
      $('remember').checked = true;
      showError('未能清除已记住的登录信息，请检查磁盘空间或文件权限。');
      return;
    }
    if ($('password').value === remembered.password) $('password').value = '';
    remembered = { check: false, password: '' };
    showNotice('已清除记住的登录信息，下次启动不会自动登录。');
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
    storeUnusable = typeof args[4] === 'string' ? args[4] : '';
    if (storeUnusable) {
      $('remember').checked = false;
      $('remember').disabled = true;
      // A build that cannot sign in has said so already, which is all there is to say.
      if (hasService()) showNotice('登录信息文件 ' + storeUnusable + ' 不是普通文件或过大，客户端不读写它，无法在这里记住或清除登录信息。');
    }
    remembered = { check: check, password: key2 };
    // What the player may have typed meanwhile stays.
    const untouched = !$('account').value && !$('password').value;
    if (!untouched) return;
    $('account').value = door;
    $('password').value = key2;
    $('remember').checked = check;
    // A remembered account leaves only the password to type.
    if (door && document.activeElement === $('account')) $('password').focus();
    if (check && autoLogin && door && key2 && hasService()) signIn();
  });

  document.addEventListener('DOMContentLoaded', function () {
    TB.watchCaptionHoles(29);
    $('btn-close').addEventListener('click', () => TB.send('tb.action.exit'));
    $('btn-cancel').addEventListener('click', cancelSignIn);
    // Escape ends a sign-in that is waiting; otherwise it closes the window
    // as its close button does. Enter in a field submits the form by itself.
    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape' || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      if (cancelSignIn() || busy) return;
      TB.send('tb.action.exit');
    });
    $('remember').addEventListener('change', function () {
      if (!this.checked) forgetRememberedLogin();
    });
    if (!hasService()) {
      $('btn-login').disabled = true;
      showNotice(NO_SERVICE);
    }
    $('account').focus();
    $('login-form').addEventListener('submit', function (event) {
      event.preventDefault();
      signIn();
    });
    TB.send('tb.action.get_login_info');
  });
})();
