/* The menus' only job: each entry sends its message; the native side runs the
   command and closes the menu. */
'use strict';

document.addEventListener('DOMContentLoaded', function () {
  document.querySelectorAll('.menu-item').forEach(function (item) {
    item.addEventListener('click', function () {
      TB.send('tb.action.' + item.dataset.action);
    });
  });
  document.addEventListener('contextmenu', function (event) { event.preventDefault(); });
});
