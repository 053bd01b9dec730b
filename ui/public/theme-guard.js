// Runs before any style loads so a dark user never sees a light first frame, and marks
// which window this is, so the first screen the page is served with is the right one.
// Not bundled: it must run before the module script, and the CSP forbids inline scripts.
(function () {
  var root = document.documentElement;
  var dark = false;
  try {
    var mode = localStorage.getItem('nv-theme');
    dark =
      mode === 'dark' ||
      (mode === 'system' && window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
    if (dark) root.classList.add('nv-dark');
  } catch (e) {
    /* storage unavailable: stay light */
  }
  var label = 'login';
  try {
    var shell = window.__NORVANE__;
    if (shell) label = shell.window && shell.window.label === 'console' ? 'console' : 'login';
    else if (new URLSearchParams(location.search).get('window') === 'console') label = 'console';
  } catch (e) {
    /* no label: the sign-in window */
  }
  root.classList.add(label === 'console' ? 'nv-w-console' : 'nv-w-login');
  // The OS as the app marks it later, already for the first frame's fonts.
  var hint = ((navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || navigator.userAgent || '').toLowerCase();
  var os = hint.indexOf('win') >= 0 ? 'windows' : hint.indexOf('mac') >= 0 ? 'macos' : hint.indexOf('linux') >= 0 ? 'linux' : 'other';
  root.setAttribute('data-os', os);
  // The kit's styles for the console's first page in this theme, made at build time: the kit
  // takes them from here instead of writing them while the page renders.
  if (label === 'console') {
    var sheet = document.createElement('link');
    sheet.rel = 'stylesheet';
    sheet.href = './assets/nv-kit-' + (dark ? 'dark' : 'light') + '.css';
    document.head.appendChild(sheet);
  }
  // This window's own code, fetched alongside the shared script rather than after it.
  var list = document.querySelector('meta[name="nv-preload-' + label + '"]');
  var files = list ? list.getAttribute('content').split(' ') : [];
  for (var i = 0; i < files.length; i++) {
    if (!files[i]) continue;
    var link = document.createElement('link');
    link.rel = 'modulepreload';
    link.href = files[i];
    document.head.appendChild(link);
  }
})();
