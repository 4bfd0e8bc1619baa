import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { appVersion } from '../../../shell/addons';
import { SectionHeading, SettingsGroup, SettingsRow } from '../shared/parts';

const LIMIT_KEYS = [
  'settings.aboutLimitLocal',
  'settings.aboutLimitNoBank',
  'settings.aboutLimitSingleUser',
  'settings.aboutLimitNotAdvice',
  'settings.aboutLimitEarly',
] as const;

/** The application's version from the shell, or null while unknown or when the shell could not say. */
function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let active = true;
    appVersion().then(
      (v) => {
        if (active && v !== '') setVersion(v);
      },
      // Without a version the row is simply left out.
      () => {},
    );
    return () => {
      active = false;
    };
  }, []);
  return version;
}

export function AboutSection() {
  const { t } = useTranslation();
  const version = useAppVersion();

  return (
    <div className="settings__section">
      <SectionHeading title={t('settings.aboutTitle')} description={t('settings.aboutDescription')} />

      {version !== null && (
        <div className="settings__rows settings__rows--single">
          <SettingsRow
            title={t('settings.aboutVersionLabel')}
            control={() => (
              <span className="settings__version">
                <span className="settings__version-text">{version}</span>
                <span className="settings__badge">{t('settings.aboutStage')}</span>
              </span>
            )}
          />
        </div>
      )}

      <SettingsGroup title={t('settings.aboutLimitsTitle')}>
        {LIMIT_KEYS.map((key) => (
          <SettingsRow key={key} title={t(key)} />
        ))}
      </SettingsGroup>

      <div className="settings__rows settings__rows--single">
        <SettingsRow title={t('settings.aboutStorageTitle')} description={t('settings.aboutStorageBody')} />
      </div>
    </div>
  );
}
