/* The small script every page shares: the native bridge (`app`, `tbQuery`),
   caption holes, keyboard rules and a few text helpers.

   Pages load it in <head> without defer, before their own script, so that their
   message callbacks are registered before any message can arrive: the native side
   drops a message whose name no page has registered. */
'use strict';

(function (global) {
  const TB = {};

  // ---- messages ------------------------------------------------------------

  function bridge() {
    const a = global.app;
    return a && typeof a.sendMessage === 'function' ? a : null;
  }

  /* Sends a "tb.action." message. Arguments are always an array: anything else
     would reach the native side as an empty list anyway. */
  TB.send = function (name, args) {
    const a = bridge();
    if (!a) {
      console.warn('app bridge missing, not sent:', name);
      return false;
    }
    try {
      a.sendMessage(name, Array.isArray(args) ? args : []);
      return true;
    } catch (e) {
      console.error('sendMessage failed:', name, e);
      return false;
    }
  };

  /* Registers the page function for a message name. The handler gets the argument
     array (never anything else) and the name; an exception in it is logged so that
     one bad message cannot leave the page half-updated without a trace. */
  TB.on = function (name, handler) {
    const a = bridge();
    if (!a || typeof a.setMessageCallback !== 'function') {
      console.warn('app bridge missing, not registered:', name);
      return false;
    }
    a.setMessageCallback(name, function (msgName, args) {
      try {
        handler(Array.isArray(args) ? args : [], msgName);
      } catch (e) {
        console.error('handler failed:', name, e);
      }
      return true;
    });
    return true;
  };

  TB.off = function (name) {
    const a = bridge();
    return a && typeof a.removeMessageCallback === 'function' ? a.removeMessageCallback(name) : false;
  };

  /* Runs a query command ("SelectPath:...", "isFileExist:..."). Resolves with the
     answer text; rejects with {code, text}, where text is what the native side said. */
  TB.query = function (request) {
    return new Promise(function (resolve, reject) {
      if (typeof global.tbQuery !== 'function') {
        reject({ code: -1, text: '' });
        return;
      }
      try {
        global.tbQuery({
          request: String(request),
          persistent: false,
          onSuccess: function (response) {
            resolve(response == null ? '' : String(response));
          },
          onFailure: function (code, text) {
            reject({ code: Number(code) || 0, text: text == null ? '' : String(text) });
          },
        });
      } catch (e) {
        reject({ code: -1, text: '' });
      }
    });
  };

  /* The query commands answer "{ret:true}" or {ret:...,result:"..."} with unquoted
     keys and an unescaped result, which is not JSON: read it by its fixed shape. */
  TB.parseRetResult = function (text) {
    const s = String(text == null ? '' : text);
    const m = /^\{ret:(true|false)(?:,result:"([\s\S]*)")?\}$/.exec(s);
    if (!m) return null;
    return { ret: m[1] === 'true', result: m[2] === undefined ? '' : m[2] };
  };

  TB.parseJson = function (text) {
    if (typeof text !== 'string') return undefined;
    try {
      return JSON.parse(text);
    } catch (e) {
      return undefined;
    }
  };

  TB.isObject = function (v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  };

  // ---- caption holes ---------------------------------------------------------

  /* Keeps the native side told where the buttons inside the caption band are, so
     that a click on them is not taken for a window drag. Every element marked
     data-hole that is shown and reaches into the band counts; the set is sent again
     whenever the layout may have moved them (size changes, text changes such as the
     login state, fonts arriving). */
  TB.watchCaptionHoles = function (bandHeight) {
    let last = null;
    let scheduled = false;

    function collect() {
      const holes = [];
      const nodes = document.querySelectorAll('[data-hole]');
      for (const node of nodes) {
        if (!node.getClientRects().length) continue;
        const r = node.getBoundingClientRect();
        if (r.width <= 0 || r.height <= 0 || r.top >= bandHeight || r.bottom <= 0) continue;
        const x = Math.max(0, Math.floor(r.left));
        const y = Math.max(0, Math.floor(r.top));
        const w = Math.ceil(r.right) - x;
        const h = Math.ceil(r.bottom) - y;
        holes.push([x, y, w, h]);
      }
      return holes;
    }

    function report() {
      scheduled = false;
      const holes = collect();
      const key = JSON.stringify(holes);
      if (key === last) return;
      last = key;
      TB.send('tb.action.reg_title_widget_rc', holes);
    }

    function schedule() {
      if (scheduled) return;
      scheduled = true;
      global.requestAnimationFrame(report);
    }

    function start() {
      schedule();
      global.addEventListener('resize', schedule);
      if (typeof ResizeObserver === 'function') {
        const ro = new ResizeObserver(schedule);
        ro.observe(document.documentElement);
        for (const node of document.querySelectorAll('[data-hole]')) ro.observe(node);
      }
      if (typeof MutationObserver === 'function') {
        new MutationObserver(schedule).observe(document.body, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
          attributeFilter: ['class', 'hidden', 'style', 'data-hole'],
        });
      }
      if (document.fonts && document.fonts.ready) document.fonts.ready.then(schedule);
    }

    TB.whenReady(start);
    return { refresh: schedule };
  };

  // ---- keyboard ----------------------------------------------------------------

  /* Enter confirms and Escape cancels. Enter is left alone while an input method
     is composing (Chinese input confirms its candidates with Enter) and on a
     focused button or link, whose own activation already answers it. */
  TB.onConfirmKeys = function (handlers) {
    document.addEventListener('keydown', function (ev) {
      if (ev.isComposing || ev.keyCode === 229) return;
      if (ev.key === 'Escape' && handlers.escape) {
        ev.preventDefault();
        handlers.escape(ev);
      } else if (ev.key === 'Enter' && handlers.enter) {
        const t = ev.target;
        const tag = t && t.tagName;
        if (tag === 'BUTTON' || tag === 'A' || tag === 'TEXTAREA' || tag === 'SELECT') return;
        ev.preventDefault();
        handlers.enter(ev);
      }
    });
  };

  /* Tab and Shift+Tab go round the controls of `container` (a dialog, or a
     dialog window's page) without leaving it. Past the last control the
     engine hands the focus to the window for one press, and the page is left
     with no focused control and no ring, where Enter does nothing; so the two
     ends are joined here. What lies outside a modal dialog is already inert. */
  TB.keepTabWithin = function (container) {
    container.addEventListener('keydown', function (ev) {
      // Shift+Tab comes as ISO_Left_Tab under X, which the engine names
      // "Unidentified"; its key code is still Tab's.
      const tab = ev.key === 'Tab' || ev.keyCode === 9;
      if (!tab || ev.ctrlKey || ev.altKey || ev.metaKey) return;
      const controls = [...container.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter(
        (c) => c.tabIndex >= 0 && !c.disabled && c.getClientRects().length > 0,
      );
      if (controls.length === 0) return;
      const first = controls[0];
      const last = controls[controls.length - 1];
      const at = document.activeElement;
      if (ev.shiftKey ? at === first || !controls.includes(at) : at === last) {
        ev.preventDefault();
        (ev.shiftKey ? last : first).focus();
      }
    });
  };

  // ---- page life -------------------------------------------------------------

  TB.whenReady = function (fn) {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', fn, { once: true });
    } else {
      fn();
    }
  };

  TB.whenLoaded = function (fn) {
    if (document.readyState === 'complete') {
      setTimeout(fn, 0);
    } else {
      global.addEventListener('load', fn, { once: true });
    }
  };

  // Dropped files or dragged links must never turn the window into another page.
  document.addEventListener('dragover', function (ev) {
    ev.preventDefault();
  });
  document.addEventListener('drop', function (ev) {
    ev.preventDefault();
  });

  // ---- small helpers ---------------------------------------------------------

  /* Builds an element; text always goes in as text, never as markup, because
     every string shown comes from files, replays or the network. */
  TB.el = function (tag, attrs, children) {
    const node = document.createElement(tag);
    if (attrs) {
      for (const key of Object.keys(attrs)) {
        const value = attrs[key];
        if (value === undefined || value === null || value === false) continue;
        if (key === 'class') node.className = value;
        else if (key === 'text') node.textContent = value;
        else if (key === 'dataset') Object.assign(node.dataset, value);
        else if (key.startsWith('on') && typeof value === 'function') node.addEventListener(key.slice(2), value);
        else node.setAttribute(key, value === true ? '' : String(value));
      }
    }
    if (children !== undefined) {
      for (const child of [].concat(children)) {
        if (child === null || child === undefined || child === false) continue;
        node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
      }
    }
    return node;
  };

  /* Inline SVG from a trusted, page-owned path string. */
  TB.icon = function (paths, viewBox) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', viewBox || '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    for (const d of [].concat(paths)) {
      const p = document.createElementNS(ns, 'path');
      p.setAttribute('d', d);
      svg.appendChild(p);
    }
    return svg;
  };

  /* Seconds as m:ss, or h:mm:ss for an hour or more. */
  TB.formatDuration = function (seconds) {
    const s = Math.max(0, Math.floor(Number(seconds) || 0));
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const ss = String(s % 60).padStart(2, '0');
    return h > 0 ? h + ':' + String(m).padStart(2, '0') + ':' + ss : m + ':' + ss;
  };

  /* "YYYY-MM-DD HH:MM:SS" for a Date, in local time: the shape native texts use. */
  TB.formatDateTime = function (d) {
    const p = (n) => String(n).padStart(2, '0');
    return (
      d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' ' +
      p(d.getHours()) + ':' + p(d.getMinutes()) + ':' + p(d.getSeconds())
    );
  };

  /* The last component of a path written with either separator. */
  TB.baseName = function (path) {
    const s = String(path || '');
    const i = Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\'));
    return i >= 0 ? s.slice(i + 1) : s;
  };

  /* A file's title: its name without the last extension, as the native list
     gives it (a name with several dots keeps all but the last). */
  TB.titleOf = function (path) {
    const name = TB.baseName(path);
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  };

  global.TB = TB;
})(window);
