// Runs before any style loads so a dark user never sees a light first frame.
(function () {
  try {
    var mode = localStorage.getItem('nv-theme');
    var dark =
      mode === 'dark' ||
      (mode === 'system' && window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
    if (dark) document.documentElement.classList.add('nv-dark');
  } catch (e) {
    /* storage unavailable: stay light */
  }
})();
