import i18next, { type i18n as I18n, type Resource } from 'i18next';
import { initReactI18next, useTranslation } from 'react-i18next';
import { readPreference, writePreference } from '../lib/preferences';
import { dictionaryLanguage, LANGUAGE_STORAGE_KEY, languageFromStored, type Language } from './language';

export type Dictionary = Record<string, string>;

// Each dictionary is a script of its own, fetched when its language is first
// used: the first screen carries the stored language's texts alone.
const loaders: Record<Language, () => Promise<{ default: Dictionary }>> = {
  en: () => import('./en.json'),
  fr: () => import('./fr.json'),
};

const loaded: Partial<Record<Language, Dictionary>> = {};
const loading: Partial<Record<Language, Promise<void>>> = {};

/** Fetches `language`'s dictionary once; every instance made afterwards has it, the interface's own at once. */
export function loadDictionary(language: Language): Promise<void> {
  loading[language] ??= loaders[language]().then(
    (module) => {
      loaded[language] = module.default;
      appInstance?.addResourceBundle(language, 'translation', module.default, true, true);
    },
    (error: unknown) => {
      // A later change of language tries again.
      delete loading[language];
      throw error;
    },
  );
  return loading[language];
}

/**
 * A translation instance over the dictionaries loaded so far, ready on return.
 * Callers that may need another language load its dictionary first.
 */
export function createI18n(lng: string): I18n {
  const resources: Resource = {};
  for (const [code, dictionary] of Object.entries(loaded)) resources[code] = { translation: dictionary };
  const instance = i18next.createInstance();
  void instance.init({
    lng,
    fallbackLng: 'en',
    resources,
    initAsync: false,
    // The maps are flat: the dots belong to the key.
    keySeparator: false,
    nsSeparator: false,
    // React escapes every text it renders, and no dictionary text or value is
    // ever inserted as markup; escaping here would show entities literally.
    interpolation: { escapeValue: false },
    // A placeholder without a value stays as written instead of vanishing.
    missingInterpolationHandler: (_text: string, match: RegExpExecArray) => match[0],
    returnEmptyString: false,
    returnNull: false,
  });
  return instance;
}

function reflectLanguage(code: string): void {
  writePreference(LANGUAGE_STORAGE_KEY, code);
  if (typeof document !== 'undefined') document.documentElement.lang = code;
}

let appInstance: I18n | undefined;

/**
 * The interface's own instance. Only the stored choice decides the language at
 * start; the resolved code is written back at once, and so is every change.
 */
function startI18n(code: string): I18n {
  const instance = createI18n(code);
  // react-i18next normally hooks in during init, which has already run.
  initReactI18next.init(instance);
  reflectLanguage(instance.language);
  instance.on('languageChanged', reflectLanguage);
  appInstance = instance;
  return instance;
}

const startLanguage = languageFromStored(readPreference(LANGUAGE_STORAGE_KEY));
// Every module that imports this one waits for the first dictionary, so no text is ever drawn without it.
try {
  await loadDictionary(dictionaryLanguage(startLanguage));
} catch (error) {
  console.error('The dictionary could not be loaded', error);
}

export const i18n = startI18n(startLanguage);

// English is also the fallback for a text another dictionary lacks; it follows
// without holding up the first screen.
if (dictionaryLanguage(startLanguage) !== 'en') loadDictionary('en').catch(() => undefined);

/** Switches every text and format to `code`; resolves once the change is complete. */
export async function changeLanguage(code: string): Promise<void> {
  await Promise.all([loadDictionary(dictionaryLanguage(code)), loadDictionary('en')]);
  await i18n.changeLanguage(code);
}

/** The translate function outside React (callers inside components use `useTranslation`). */
export function t(key: string, values?: Record<string, unknown>): string {
  return i18n.t(key, values ?? {});
}

/** The current language code, re-rendering the caller when it changes. */
export function useLanguage(): string {
  const { i18n: instance } = useTranslation();
  return instance.language;
}
