// Page half of window.__NORVANE__. The shell wraps this file, together with
// Qt's qwebchannel.js, in a function that returns early off the app's origin
// and defines NV_LABEL, and injects it before any page script runs.
const EXTERNAL = ['http:', 'https:', 'mailto:', 'tel:'];
const CONNECT_TRIES = 2000;

let channelObject = null;
let updaterObject = null;
const progressListeners = new Map();
let failed = null;
const waiting = [];
const calls = new Map();
let nextId = 1;
const listeners = new Map();
const resizedListeners = new Set();
const focusListeners = new Set();

function safely(cb, ...args) {
  try {
    cb(...args);
  } catch (e) {
    console.error(e);
  }
}

function settleWaiting() {
  for (const fn of waiting.splice(0)) safely(fn, channelObject);
}

// Calls made before the channel is up wait here, in order.
function withChannel(fn) {
  if (channelObject) fn(channelObject);
  else if (!failed) waiting.push(fn);
}

function request(send) {
  return new Promise((resolve, reject) => {
    if (failed) return reject(failed);
    const id = nextId++;
    calls.set(id, { resolve, reject });
    withChannel((b) => send(b, id));
  });
}

function settleMissing(id) {
  const call = calls.get(id);
  calls.delete(id);
  if (call) call.reject('此窗口不支持自动更新');
}

function parse(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function connect(tries) {
  const transport = window.qt && window.qt.webChannelTransport;
  if (!transport) {
    if (tries >= CONNECT_TRIES) {
      failed = '桌面桥接不可用';
      for (const { reject } of calls.values()) reject(failed);
      calls.clear();
      waiting.length = 0;
      return;
    }
    setTimeout(() => connect(tries + 1), 5);
    return;
  }
  new QWebChannel(transport, (channel) => {
    const b = channel.objects.nv;
    const settle = (id, ok, text) => {
      const call = calls.get(id);
      if (!call) return;
      calls.delete(id);
      progressListeners.delete(id);
      const value = parse(text);
      if (ok) call.resolve(value);
      else call.reject(typeof value === 'string' ? value : String(text));
    };
    b.replied.connect(settle);
    updaterObject = channel.objects.nvUpdater || null;
    if (updaterObject) {
      updaterObject.replied.connect(settle);
      updaterObject.progress.connect((id, text) => {
        const cb = progressListeners.get(id);
        if (cb) safely(cb, parse(text));
      });
    }
    b.eventsReceived.connect((text) => {
      for (const [event, payload] of parse(text) || []) {
        const set = listeners.get(event);
        if (set) for (const cb of [...set]) safely(cb, payload);
      }
    });
    b.resized.connect(() => {
      for (const cb of [...resizedListeners]) safely(cb);
    });
    b.focusChanged.connect((focused) => {
      for (const cb of [...focusListeners]) safely(cb, !!focused);
    });
    channelObject = b;
    settleWaiting();
  });
}

function subscribe(set, cb) {
  if (typeof cb !== 'function') return Promise.reject('回调必须是函数');
  set.add(cb);
  return Promise.resolve(() => set.delete(cb));
}

function json(value) {
  return JSON.stringify(value === undefined ? null : value);
}

function openUrl(url) {
  return request((b, id) => b.openUrl(String(url), id));
}

function ask(method) {
  return new Promise((resolve) => withChannel((b) => b[method]((v) => resolve(!!v))));
}

const bridge = {
  invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return request((b, id) => b.invoke(String(cmd), text, id));
  },
  listen(event, cb) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    return subscribe(listeners.get(name), cb);
  },
  emit(event, payload) {
    withChannel((b) => b.emitEvent('', String(event), json(payload)));
    return Promise.resolve();
  },
  emitTo(label, event, payload) {
    withChannel((b) => b.emitEvent(String(label), String(event), json(payload)));
    return Promise.resolve();
  },
  window: Object.freeze({
    label: NV_LABEL,
    minimize: () => withChannel((b) => b.minimize()),
    toggleMaximize: () => withChannel((b) => b.toggleMaximize()),
    close: () => withChannel((b) => b.close()),
    isMaximized: () => ask('isMaximized'),
    isFocused: () => ask('isFocused'),
    startDragging: () => withChannel((b) => b.startDragging()),
    startResizing: (edge) => withChannel((b) => b.startResizing(String(edge))),
    onResized: (cb) => subscribe(resizedListeners, cb),
    onFocusChanged: (cb) => subscribe(focusListeners, cb),
  }),
  opener: Object.freeze({ openUrl }),
  dialog: Object.freeze({
    open: (options) => request((b, id) => b.openDialog(json(options || {}), id)),
    // Asks where to write a file: the chosen path, or null when cancelled.
    save: (options) => request((b, id) => b.openDialog(json({ ...(options || {}), save: true }), id)),
  }),
  clipboard: Object.freeze({
    writeText: (text) => request((b, id) => b.writeClipboard(String(text), id)),
  }),
  updater: Object.freeze({
    check: () => request((_b, id) => (updaterObject ? updaterObject.check(id) : settleMissing(id))),
    downloadAndInstall: (onEvent) =>
      request((_b, id) => {
        if (typeof onEvent === 'function') progressListeners.set(id, onEvent);
        return updaterObject ? updaterObject.downloadAndInstall(id) : settleMissing(id);
      }),
  }),
  process: Object.freeze({ relaunch: () => withChannel((b) => b.relaunch()) }),
};

Object.defineProperty(window, '__NORVANE__', {
  value: Object.freeze(bridge),
  writable: false,
  configurable: false,
  enumerable: false,
});

// Links meant for a new window (target _blank, or a Ctrl- or Shift-click) open
// in the system's handler; the web view itself never leaves the app.
window.addEventListener(
  'click',
  (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
    if (!link) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    const newWindow = link.target === '_blank' || e.ctrlKey || e.shiftKey || e.metaKey;
    if (!newWindow || !EXTERNAL.includes(url.protocol)) return;
    e.preventDefault();
    openUrl(url.href).catch((err) => console.error(err));
  },
  true,
);

connect(0);
