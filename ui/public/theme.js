// Runs before the page is first drawn: puts the stored theme on the root element, so the first
// frame already has the page's own colours (a classic script, as the interface's modules run only
// after the document is parsed). theme/theme.tsx applies the same rule from then on.
(function () {
  var choice = null;
  try {
    choice = window.localStorage.getItem('theme');
  } catch (e) {
    // Storage can be missing or disabled: the system's preference decides.
  }
  var dark =
    choice === 'dark' ||
    (choice !== 'light' && !!window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
  var root = document.documentElement;
  root.classList.add(dark ? 'dark' : 'light');
  root.style.colorScheme = dark ? 'dark' : 'light';
})();
