import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../i18n';
import { formatListMoney } from '../lib/format';
import { readPreference, writePreference } from '../lib/preferences';

export const VALUES_HIDDEN_STORAGE_KEY = 'values-hidden';

/** Chart axis labels while amounts are hidden. */
export const AXIS_TICK_MASK = '•••';
/** A stat whose value is not text. */
export const STAT_MASK = '••••';

/** A money figure with every digit drawn as a bullet; sign, symbol and separators stay. */
export function maskDigits(text: string): string {
  return text.replace(/\d/g, '•');
}

export function storedValuesHidden(): boolean {
  return readPreference(VALUES_HIDDEN_STORAGE_KEY) === 'true';
}

export interface MaskProps {
  masked: boolean;
  maskedLabel: string;
}

interface ValuesVisibility {
  hidden: boolean;
  toggleHidden: () => void;
  maskProps: MaskProps;
}

const ValuesVisibilityContext = createContext<ValuesVisibility | null>(null);

export function ValuesVisibilityProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const [hidden, setHidden] = useState(storedValuesHidden);

  // Written at start too, so the stored text is always "true" or "false".
  useEffect(() => writePreference(VALUES_HIDDEN_STORAGE_KEY, String(hidden)), [hidden]);

  const toggleHidden = useCallback(() => setHidden((h) => !h), []);
  const maskedLabel = t('common.amountHidden');
  const value = useMemo(
    () => ({ hidden, toggleHidden, maskProps: { masked: hidden, maskedLabel } }),
    [hidden, toggleHidden, maskedLabel],
  );
  return <ValuesVisibilityContext.Provider value={value}>{children}</ValuesVisibilityContext.Provider>;
}

export function useValuesHidden(): ValuesVisibility {
  const state = useContext(ValuesVisibilityContext);
  if (!state) throw new Error('useValuesHidden must be used within ValuesVisibilityProvider');
  return state;
}

/**
 * The masking forms other than the money components' own: an amount inside a
 * sentence, a chart axis label, and the list money formatter.
 */
export function useAmountMasks() {
  const { hidden, maskProps } = useValuesHidden();
  const language = useLanguage();
  return useMemo(
    () => ({
      hidden,
      inSentence: (formatted: string) => (hidden ? maskProps.maskedLabel : formatted),
      axisTick: (label: string) => (hidden ? AXIS_TICK_MASK : label),
      listMoney: (cents: number | bigint) => formatListMoney(cents, language, hidden),
    }),
    [hidden, maskProps.maskedLabel, language],
  );
}
