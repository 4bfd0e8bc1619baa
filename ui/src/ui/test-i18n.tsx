// Test support: a translation instance over the real dictionaries, and a wrapper that provides it.

import type { ReactNode } from 'react';
import type { i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { createI18n } from '../i18n';

export function makeI18n(lng: 'en' | 'fr' = 'en'): i18n {
  return createI18n(lng);
}

export function withI18n(instance: i18n) {
  return function I18nWrapper({ children }: { children: ReactNode }) {
    return <I18nextProvider i18n={instance}>{children}</I18nextProvider>;
  };
}
