/* The splash page. The hand-shake: register for "main_wnd_load_finished" before
   anything is sent, announce the splash with "splashbegin", and answer the notice
   with "splashend" (once) as soon as the page is ready for it. Without that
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
    // The main page has loaded: any further wait only delays its window.
    // The splash stays up until the client has shown that window.
    TB.send('tb.action.splashend');
  }

  TB.on('tb.action.main_wnd_load_finished', function () {
    TB.whenReady(finish);
  });
  TB.send('tb.action.splashbegin');

  // The whole window is the caption band; it has no buttons, so no holes.
  TB.watchCaptionHoles(190);
})();
