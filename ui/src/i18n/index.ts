import i18next, { type i18n as I18n } from 'i18next';
import { initReactI18next, useTranslation } from 'react-i18next';
import { readPreference, writePreference } from '../lib/preferences';
import en from './en.json';
import fr from './fr.json';
import { LANGUAGE_STORAGE_KEY, languageFromStored } from './language';

export type Dictionary = Record<string, string>;

export const dictionaries: { en: Dictionary; fr: Dictionary } = { en, fr };

/**
 * A translation instance over the two dictionaries, ready on return (the
 * dictionaries are part of the bundle, so nothing loads asynchronously).
 */
export function createI18n(lng: string): I18n {
  const instance = i18next.createInstance();
  void instance.init({
    lng,
    fallbackLng: 'en',
    resources: { en: { translation: en }, fr: { translation: fr } },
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

/**
 * The interface's own instance. Only the stored choice decides the language at
 * start; the resolved code is written back at once, and so is every change.
 */
function startI18n(): I18n {
  const instance = createI18n(languageFromStored(readPreference(LANGUAGE_STORAGE_KEY)));
  // react-i18next normally hooks in during init, which has already run.
  initReactI18next.init(instance);
  reflectLanguage(instance.language);
  instance.on('languageChanged', reflectLanguage);
  return instance;
}

export const i18n = startI18n();

/** Switches every text and format to `code`; resolves once the change is complete. */
export async function changeLanguage(code: string): Promise<void> {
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
