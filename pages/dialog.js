/* The alert, confirm and prompt windows. Each asks for its text with
   "getalertmsg" (registered first, so the answer cannot be dropped), shows it as
   plain text, and closes with "yes" (confirm and prompt) or "exit". Enter confirms,
   Escape cancels. The window is gone after the first answer, so later clicks are
   ignored rather than sent twice. */
'use strict';

(function () {
  const TB = window.TB;
  const kind = document.documentElement.dataset.kind || 'alert';
  let answered = false;

  function answer(name) {
    if (answered) return;
    answered = true;
    for (const b of document.querySelectorAll('button')) b.disabled = true;
    TB.send(name);
  }

  // An alert has only one way out; "exit" is its OK.
  function confirm() {
    answer(kind === 'alert' ? 'tb.action.exit' : 'tb.action.yes');
  }

  function cancel() {
    answer('tb.action.exit');
  }

  TB.on('tb.action.getalertmsg', function (args) {
    const text = typeof args[0] === 'string' ? args[0] : '';
    TB.whenReady(function () {
      const box = document.getElementById('message');
      box.textContent = text;
      box.classList.remove('pending');
    });
  });
  TB.send('tb.action.getalertmsg');

  TB.onConfirmKeys({ enter: confirm, escape: cancel });
  TB.keepTabWithin(document);

  TB.whenReady(function () {
    const ok = document.getElementById('btn-ok');
    const no = document.getElementById('btn-cancel');
    const close = document.getElementById('btn-close');
    ok.addEventListener('click', confirm);
    if (no) no.addEventListener('click', cancel);
    close.addEventListener('click', cancel);
    // prompt() answers a fixed text whatever is typed, so the prompt
    // offers nothing to type in either.
    ok.focus();
  });

  TB.watchCaptionHoles(35);
})();
