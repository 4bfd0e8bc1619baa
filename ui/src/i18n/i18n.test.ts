import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from './index';
import {
  backendLocale,
  languageFromStored,
  railToggleLabelKey,
  railToggleTarget,
  regionalLocale,
  selectedLanguageOption,
} from './language';

describe('looking up a text', () => {
  const en = createI18n('en');
  const fr = createI18n('fr');

  const instances = { en, fr };

  it.each([
    // English: "one" for exactly 1, the general form for every other count.
    { lng: 'en', count: 0, expected: '0 transactions found' },
    { lng: 'en', count: 1, expected: '1 transaction found' },
    { lng: 'en', count: 2, expected: '2 transactions found' },
    { lng: 'en', count: 1_000_000, expected: '1000000 transactions found' },
    // French: 0 and 1 are singular; a million is "many", which has no key of its own.
    { lng: 'fr', count: 0, expected: '0 transaction trouvée' },
    { lng: 'fr', count: 1, expected: '1 transaction trouvée' },
    { lng: 'fr', count: 2, expected: '2 transactions trouvées' },
    { lng: 'fr', count: 1_000_000, expected: '1000000 transactions trouvées' },
  ] as const)('$lng: a count of $count picks the right form', ({ lng, count, expected }) => {
    expect(instances[lng].t('import.reviewHeading', { count })).toBe(expected);
  });

  it('lets a singular form leave the number out', () => {
    expect(en.t('expenses.deletedCount', { count: 1 })).toBe('Expense deleted');
    expect(fr.t('expenses.deletedCount', { count: 1 })).toBe('Dépense supprimée');
    expect(en.t('expenses.deletedCount', { count: 3 })).toBe('3 expenses deleted');
  });

  it('shows a key that no dictionary holds as its own dotted name', () => {
    expect(en.t('nav.noSuchThing')).toBe('nav.noSuchThing');
    expect(fr.t('financialHealth.card.action.unknown_value')).toBe('financialHealth.card.action.unknown_value');
  });

  it('reads the dotted key whole, not as a path', () => {
    expect(en.t('profile.avatar.tooLarge')).toBe('That picture is larger than 4 MB. Pick a smaller one.');
    expect(en.t('profile')).toBe('profile');
  });

  it('inserts values as they are, never interpreting them', () => {
    const value = '<img src=x onerror=alert(1)> & "quotes" $t(nav.today) {{count}}';
    expect(en.t('datasets.continueAs', { email: value })).toBe(`Continue as ${value}`);
  });

  it('leaves a placeholder without a value as written', () => {
    expect(en.t('datasets.continueAs')).toBe('Continue as {{email}}');
    expect(en.t('datasets.continueAs', { email: undefined })).toBe('Continue as {{email}}');
  });

  it.each([
    ['fr-CA', 'Paramètres'],
    ['fr', 'Paramètres'],
    ['en-GB', 'Settings'],
    // Another language reads the English texts, the fallback.
    ['de', 'Settings'],
  ])('%s reads %s', (code, expected) => {
    const instance = createI18n(code);
    expect(instance.t('settings.title')).toBe(expected);
    expect(instance.language).toBe(code);
  });
});

describe('language codes', () => {
  it.each([
    [null, 'en'],
    ['', 'en'],
    ['fr', 'fr'],
    ['fr-CA', 'fr-CA'],
    ['de', 'de'],
    ['cimode', 'en'],
    ['not a language', 'en'],
    ['<script>', 'en'],
  ])('stored %j starts as %j', (stored, expected) => {
    expect(languageFromStored(stored)).toBe(expected);
  });

  it.each([
    // code, backend locale, rail goes to, rail label, settings option, regional locale
    ['en', 'en', 'fr', 'sidebar.french', 'en', 'en-CA'],
    ['fr', 'fr', 'en', 'sidebar.english', 'fr', 'fr-CA'],
    ['fr-CA', 'fr', 'en', 'sidebar.english', 'fr', 'fr-CA'],
    ['en-US', 'en', 'en', 'sidebar.english', 'en', 'en-CA'],
    ['de', 'en', 'en', 'sidebar.english', 'en', 'en-CA'],
  ])('%s', (code, locale, target, label, option, regional) => {
    expect(backendLocale(code)).toBe(locale);
    expect(railToggleTarget(code)).toBe(target);
    expect(railToggleLabelKey(code)).toBe(label);
    expect(selectedLanguageOption(code)).toBe(option);
    expect(regionalLocale(code)).toBe(regional);
  });
});

describe('the interface language', () => {
  afterEach(() => {
    localStorage.clear();
    document.documentElement.lang = 'en';
  });

  async function start() {
    vi.resetModules();
    return import('./index');
  }

  it('starts in English with nothing stored, and stores that choice', async () => {
    const { i18n } = await start();
    expect(i18n.language).toBe('en');
    expect(i18n.t('nav.today')).toBe('Today');
    expect(localStorage.getItem('language')).toBe('en');
    expect(document.documentElement.lang).toBe('en');
  });

  it('starts in the stored language', async () => {
    localStorage.setItem('language', 'fr-CA');
    const { i18n } = await start();
    expect(i18n.language).toBe('fr-CA');
    expect(i18n.t('nav.today')).toBe("Aujourd’hui");
    expect(localStorage.getItem('language')).toBe('fr-CA');
  });

  it('starts in English when storage cannot be read', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { i18n, changeLanguage } = await start();
    expect(i18n.language).toBe('en');
    // A change still holds for this session.
    await changeLanguage('fr');
    expect(i18n.t('nav.today')).toBe("Aujourd’hui");
  });

  it.each([
    [null, 'en', 'fr'],
    ['fr-CA', 'fr', null],
  ])('stored %j: the first screen has the %s dictionary alone, the other one comes with its language', async (stored, first, other) => {
    if (stored) localStorage.setItem('language', stored);
    const { i18n, changeLanguage } = await start();
    expect(i18n.hasResourceBundle(first, 'translation')).toBe(true);
    if (other) {
      expect(i18n.hasResourceBundle(other, 'translation')).toBe(false);
      await changeLanguage(other);
      expect(i18n.hasResourceBundle(other, 'translation')).toBe(true);
      expect(i18n.t('nav.today')).toBe("Aujourd’hui");
    }
  });

  it('stores each change and puts it on the page', async () => {
    const { i18n, changeLanguage } = await start();
    await changeLanguage('fr');
    expect(i18n.t('shell.languageChanged')).toBe('La langue est maintenant le français');
    expect(localStorage.getItem('language')).toBe('fr');
    expect(document.documentElement.lang).toBe('fr');
    await changeLanguage('en');
    expect(i18n.t('shell.languageChanged')).toBe('Language changed to English');
    expect(localStorage.getItem('language')).toBe('en');
  });
});
