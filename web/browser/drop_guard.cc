/*
 * Holds the script a view runs at the start of each document to cancel the default of unwanted
 * drags and drops. The script listens on the window in the capture phase and passes each dragover
 * and drop to claim. A file input lets every drag through, and an editable element lets through
 * any drag that carries no files; all others are cancelled.
 */
#include "web/browser/drop_guard.h"

// elementOf lifts a text-node target to its parent element, so a drag over the text inside a field
// is judged by the field.
const char kDropGuardScript[] = R"JS((function () {
  'use strict';
  function elementOf(node) {
    return node && node.nodeType === Node.ELEMENT_NODE ? node : node && node.parentElement;
  }
  function isFileInput(element) {
    return element instanceof HTMLInputElement && element.type === 'file';
  }
  function isEditable(element) {
    if (!element) return false;
    if (element.isContentEditable) return true;
    if (element instanceof HTMLTextAreaElement) return !element.readOnly && !element.disabled;
    if (element instanceof HTMLInputElement) {
      var textual = ['text', 'search', 'url', 'tel', 'email', 'password', 'number'];
      return textual.indexOf(element.type) >= 0 && !element.readOnly && !element.disabled;
    }
    return false;
  }
  function carriesFiles(event) {
    var types = event.dataTransfer ? event.dataTransfer.types : null;
    if (!types) return false;
    for (var i = 0; i < types.length; ++i) {
      if (types[i] === 'Files') return true;
    }
    return false;
  }
  function claim(event) {
    var element = elementOf(event.target);
    if (isFileInput(element)) return;
    if (!carriesFiles(event) && isEditable(element)) return;
    event.preventDefault();
  }
  // Capturing on the window, registered before any script of the page:
  // no page handler can keep these from running.
  window.addEventListener('dragover', claim, true);
  window.addEventListener('drop', claim, true);
})();
)JS";
