// Runs before the page is first drawn: puts the stored theme on the root element, so the first
// frame already has the page's own colours (a classic script, as the interface's modules run only
// after the document is parsed). theme/theme.tsx applies the same rule from then on.
// It also starts fetching the stored language's dictionary, which the interface waits for before
// it draws: fetched beside the entry script, it is in by the time the entry asks for it.
(function () {
  var choice = null;
  try {
    choice = window.localStorage.getItem('theme');
  } catch {
    // Storage can be missing or disabled: the system's preference decides.
  }
  var dark =
    choice === 'dark' ||
    (choice !== 'light' && !!window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
  var root = document.documentElement;
  root.classList.add(dark ? 'dark' : 'light');
  root.style.colorScheme = dark ? 'dark' : 'light';
})();

(function () {
  var names = document.querySelector('meta[name="tavio-dictionaries"]');
  if (!names) return;
  var stored = null;
  try {
    stored = window.localStorage.getItem('language');
  } catch {
    // The interface starts in English then, and so does this fetch.
  }
  // The rule of i18n/language.ts: French for fr and fr-*, English otherwise.
  var language = stored && /^fr(?:-[A-Za-z0-9]{1,8})*$/i.test(stored) ? 'fr' : 'en';
  var href = names.getAttribute('data-' + language);
  if (!href) return;
  var link = document.createElement('link');
  link.rel = 'modulepreload';
  link.crossOrigin = '';
  link.href = href;
  document.head.appendChild(link);
})();
