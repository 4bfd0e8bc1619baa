import type { MouseEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { SegmentedNav, SegmentedNavItem } from '../../../ui';
import { AboutSection } from './AboutSection';
import { GeneralSection } from './GeneralSection';
import { SECTION_LABEL_KEYS, SETTINGS_SECTIONS, settingsHref, settingsSection, type SettingsSection } from '../shared/sections';
import '../shared/settings.css';

export interface SettingsScreenProps {
  /** The `section` search parameter, as the address carries it. */
  section?: string;
  /**
   * Client-side navigation to another section. Without it the tabs are plain
   * links (a full page load).
   */
  onNavigate?: (section: SettingsSection) => void;
  /** The sections that other parts of the interface own. */
  reading?: ReactNode;
  data?: ReactNode;
}

function isPlainClick(event: MouseEvent): boolean {
  return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
}

export function SettingsScreen({ section, onNavigate, reading, data }: SettingsScreenProps) {
  const { t } = useTranslation();
  const current = settingsSection(section);

  let content: ReactNode;
  if (current === 'general') content = <GeneralSection />;
  else if (current === 'about') content = <AboutSection />;
  else if (current === 'reading') content = reading ?? null;
  else content = data ?? null;

  return (
    <div className="settings">
      <PageHeader title={t('settings.title')} />
      <SegmentedNav className="settings__tabs" aria-label={t('settings.subNavLabel')}>
        {SETTINGS_SECTIONS.map((id) => (
          <SegmentedNavItem
            key={id}
            className="settings__tab"
            href={settingsHref(id)}
            active={id === current}
            onClick={(event) => {
              if (!onNavigate || !isPlainClick(event)) return;
              event.preventDefault();
              onNavigate(id);
            }}
          >
            {t(SECTION_LABEL_KEYS[id])}
          </SegmentedNavItem>
        ))}
      </SegmentedNav>
      <div className="settings__column">{content}</div>
    </div>
  );
}
