// Pure rules about language codes: which dictionary a code reads, what the
// backend is told, and what the two language controls show and do.

/** Local-storage entry that holds the chosen language code. */
export const LANGUAGE_STORAGE_KEY = 'language';

export type Language = 'en' | 'fr';

const LANGUAGE_TAG = /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{1,8})*$/;

/**
 * A stored value is used only when it is a well-formed language tag that the
 * platform's locale data accepts: anything else could make every number and
 * date formatter throw, so it counts as nothing stored.
 */
export function isUsableLanguageCode(value: unknown): value is string {
  if (typeof value !== 'string' || !LANGUAGE_TAG.test(value)) return false;
  // i18next's debugging pseudo-language shows keys instead of texts.
  if (value.toLowerCase() === 'cimode') return false;
  try {
    return Intl.getCanonicalLocales(value).length === 1;
  } catch {
    return false;
  }
}

/** The language read from storage at start; English when there is none. */
export function languageFromStored(stored: string | null): string {
  return isUsableLanguageCode(stored) ? stored : 'en';
}

export function isFrench(code: string): boolean {
  return code.toLowerCase().startsWith('fr');
}

/** The dictionary a code reads: French for fr and fr-*, English otherwise. */
export function dictionaryLanguage(code: string): Language {
  return isFrench(code) ? 'fr' : 'en';
}

/** The `locale` argument of the AI features that write prose for the user. */
export function backendLocale(code: string): Language {
  return dictionaryLanguage(code);
}

/** Where the rail's language button goes: to French only from exactly "en". */
export function railToggleTarget(code: string): Language {
  return code === 'en' ? 'fr' : 'en';
}

/** The dictionary key that labels the rail's language button. */
export function railToggleLabelKey(code: string): 'sidebar.french' | 'sidebar.english' {
  return code === 'en' ? 'sidebar.french' : 'sidebar.english';
}

/** The option shown as selected in the settings' language choice. */
export function selectedLanguageOption(code: string): Language {
  return dictionaryLanguage(code);
}

/** Locale of the insight screens, the Today year card and the list money formatter. */
export function regionalLocale(code: string): 'fr-CA' | 'en-CA' {
  return isFrench(code) ? 'fr-CA' : 'en-CA';
}
