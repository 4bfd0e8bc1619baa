// The month a screen shows lives in the address (`period`), so it survives
// reloads and history navigation; this hook is how screens read and change it.

import { useCallback, useMemo } from 'react';
import { useNavigate, useSearch } from '@tanstack/react-router';
import { useLanguage } from '../i18n';
import { validatePeriod } from '../routes/search';
import { addMonths, currentMonth, monthYearLabel, parsePeriodKey, periodKey } from './months';

export interface PeriodState {
  year: number;
  /** 1 to 12. */
  month: number;
  /** Opens the same page at another month (a new history entry). */
  setPeriod: (year: number, month: number) => void;
  /** "March 2025", "mars 2025". */
  label: string;
  /** "YYYY-MM". */
  key: string;
}

export function usePeriod(): PeriodState {
  const period = useSearch({ strict: false, select: (s: { period?: unknown }) => validatePeriod(s.period) });
  const language = useLanguage();
  const navigate = useNavigate();

  const setPeriod = useCallback(
    (year: number, month: number) => {
      void navigate({ to: '.', search: (prev) => ({ ...prev, period: periodKey({ year, month }) }) });
    },
    [navigate],
  );

  return useMemo(() => {
    // No month in the address: the current month of the local clock.
    const ym = period ? parsePeriodKey(period) : currentMonth();
    return { ...ym, setPeriod, label: monthYearLabel(ym, language), key: periodKey(ym) };
  }, [period, language, setPeriod]);
}

/**
 * Steps the month from the address as it stands now, including a navigation
 * still waiting on its guard, so quick presses each count.
 */
export function usePeriodStep(): (delta: number) => void {
  const navigate = useNavigate();
  return useCallback(
    (delta: number) => {
      void navigate({
        to: '.',
        search: (prev) => {
          const period = validatePeriod(prev.period);
          const from = period ? parsePeriodKey(period) : currentMonth();
          return { ...prev, period: periodKey(addMonths(from, delta)) };
        },
      });
    },
    [navigate],
  );
}
