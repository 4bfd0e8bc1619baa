import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { RadioGroup, Switch } from 'radix-ui';
import { changeLanguage, useLanguage } from '../../../i18n';
import { selectedLanguageOption } from '../../../i18n/language';
import { THEME_CHOICES, useTheme, type ThemeChoice } from '../../../theme/theme';
import { useValuesHidden } from '../../../theme/valuesHidden';
import { SectionHeading, SettingsGroup, SettingsRow } from '../shared/parts';

interface ChoiceProps<T extends string> {
  label: string;
  value: T;
  options: readonly { value: T; label: string }[];
  onChange: (value: T) => void;
}

/** A row of mutually exclusive options, read as one radio group. */
function Choice<T extends string>({ label, value, options, onChange }: ChoiceProps<T>) {
  const base = useId();
  return (
    <RadioGroup.Root
      className="settings__choice"
      aria-label={label}
      value={value}
      orientation="horizontal"
      onValueChange={(next) => {
        const option = options.find((o) => o.value === next);
        if (option) onChange(option.value);
      }}
    >
      {options.map((option) => (
        <div key={option.value} className="settings__choice-option">
          <RadioGroup.Item id={`${base}-${option.value}`} value={option.value} className="settings__choice-item">
            <RadioGroup.Indicator className="settings__choice-dot" />
          </RadioGroup.Item>
          <label htmlFor={`${base}-${option.value}`}>{option.label}</label>
        </div>
      ))}
    </RadioGroup.Root>
  );
}

const THEME_LABEL_KEYS: Record<ThemeChoice, string> = {
  light: 'sidebar.light',
  dark: 'sidebar.dark',
  system: 'sidebar.system',
};

export function GeneralSection() {
  const { t } = useTranslation();
  const { choice, setChoice } = useTheme();
  const { hidden, toggleHidden } = useValuesHidden();
  const language = useLanguage();

  return (
    <div className="settings__section">
      <SectionHeading title={t('settings.generalTitle')} description={t('settings.generalDescription')} />

      <SettingsGroup title={t('settings.sectionAppearance')}>
        <SettingsRow title={t('settings.themeTitle')} description={t('settings.themeDescription')}>
          <Choice
            label={t('settings.themeGroupLabel')}
            value={choice}
            options={THEME_CHOICES.map((value) => ({ value, label: t(THEME_LABEL_KEYS[value]) }))}
            onChange={setChoice}
          />
        </SettingsRow>
        <SettingsRow title={t('settings.languageTitle')} description={t('settings.languageDescription')}>
          <Choice
            label={t('settings.languageGroupLabel')}
            value={selectedLanguageOption(language)}
            options={[
              { value: 'en', label: t('sidebar.english') },
              { value: 'fr', label: t('sidebar.french') },
            ]}
            onChange={(code) => void changeLanguage(code)}
          />
        </SettingsRow>
      </SettingsGroup>

      <SettingsGroup title={t('settings.sectionPrivacy')}>
        <SettingsRow
          title={t('settings.hideAmountsTitle')}
          description={t('settings.hideAmountsDescription')}
          control={(titleId) => (
            <Switch.Root
              className="settings__switch"
              checked={hidden}
              onCheckedChange={toggleHidden}
              aria-labelledby={titleId}
            >
              <Switch.Thumb className="settings__switch-thumb" />
            </Switch.Root>
          )}
        />
      </SettingsGroup>

      <SettingsGroup title={t('settings.sectionWindow')}>
        <SettingsRow title={t('settings.trayTitle')} description={t('settings.trayDescription')} />
      </SettingsGroup>
    </div>
  );
}
