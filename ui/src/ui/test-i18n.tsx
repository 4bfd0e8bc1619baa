// Test support: an i18next instance on inline texts, and a wrapper that provides it.

import type { ReactNode } from 'react';
import i18next, { type i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';

const EN = {
  'shell.changeSaved': 'Change saved',
  'toast.saveFailed': 'Failed to save changes',
  'datasets.cloudFailed': 'Tavio Cloud could not be reached. Please try again.',
  'maintenance.toast.odometerUpdated': 'Odometer updated to {{km}} based on service log',
  'maintenance.toast.serviceLogged': 'Service logged',
};
const FR = {
  'shell.changeSaved': 'Modification enregistrée',
  'toast.saveFailed': "Échec de l'enregistrement",
  'datasets.cloudFailed': "Tavio Cloud n'a pas pu être joint. Veuillez réessayer.",
};

export function makeI18n(lng: 'en' | 'fr' = 'en'): i18n {
  const instance = i18next.createInstance();
  void instance.init({
    lng,
    fallbackLng: 'en',
    resources: { en: { translation: EN }, fr: { translation: FR } },
    keySeparator: false,
    nsSeparator: false,
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  return instance;
}

export function withI18n(instance: i18n) {
  return function I18nWrapper({ children }: { children: ReactNode }) {
    return <I18nextProvider i18n={instance}>{children}</I18nextProvider>;
  };
}
