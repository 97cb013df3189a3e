/* The splash page. The hand-shake: register for "main_wnd_load_finished" before
   anything is sent, announce the splash with "splashbegin", and answer the notice
   with "splashend" (once) after the progress bar has run to its end. Without that
   answer the main window is never shown. */
'use strict';

(function () {
  const TB = window.TB;
  let ended = false;

  function finish() {
    if (ended) return;
    ended = true;
    const root = document.getElementById('splash');
    if (root) root.classList.add('done');
    const status = document.getElementById('splash-status');
    if (status) status.textContent = '准备就绪';
    // Long enough for the bar to visibly reach its end, short enough not to be a wait.
    setTimeout(function () {
      TB.send('tb.action.splashend');
    }, 260);
  }

  TB.on('tb.action.main_wnd_load_finished', function () {
    TB.whenReady(finish);
  });
  TB.send('tb.action.splashbegin');

  // The whole window is the caption band; it has no buttons, so no holes.
  TB.watchCaptionHoles(190);
})();
