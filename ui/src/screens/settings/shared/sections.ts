import type { AppPath } from '../../../routes/paths';

export const SETTINGS_SECTIONS = ['general', 'reading', 'data', 'about'] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

/** The settings page; its section travels in the `section` search parameter. */
export const SETTINGS_PATH = '/settings/ai-provider' satisfies AppPath;

export const SECTION_LABEL_KEYS: Record<SettingsSection, string> = {
  general: 'settings.navGeneral',
  reading: 'settings.navReadingStatements',
  data: 'settings.navYourData',
  about: 'settings.navAbout',
};

/** The section an address asks for; the General section when it names none (or none we know). */
export function settingsSection(value: unknown): SettingsSection {
  return typeof value === 'string' && (SETTINGS_SECTIONS as readonly string[]).includes(value)
    ? (value as SettingsSection)
    : 'general';
}

export function settingsHref(section: SettingsSection): string {
  return `${SETTINGS_PATH}?section=${section}`;
}
