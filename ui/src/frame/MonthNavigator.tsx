import type { KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../i18n';
import { ChevronLeftIcon, ChevronRightIcon } from './icons';
import { addMonths, monthYearLabel, shortMonthName, type YearMonth } from './months';
import { usePeriod } from './period';

export function MonthNavigator() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { year, month, label, setPeriod } = usePeriod();
  const previous = addMonths({ year, month }, -1);
  const next = addMonths({ year, month }, 1);

  const go = (ym: YearMonth) => setPeriod(ym.year, ym.month);
  const goToLabel = (ym: YearMonth) => `${t('budget.goTo')} ${monthYearLabel(ym, language)}`;

  // Arrow keys step while the focus is on the navigator or one of its buttons.
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowLeft') {
      e.preventDefault();
      go(previous);
    } else if (e.key === 'ArrowRight') {
      e.preventDefault();
      go(next);
    }
  };

  return (
    <nav className="month-nav" aria-label={t('budget.monthNavigation')} tabIndex={0} onKeyDown={onKeyDown}>
      <button type="button" className="month-nav__step" aria-label={goToLabel(previous)} onClick={() => go(previous)}>
        <ChevronLeftIcon size={16} />
        <span>{shortMonthName(previous, language)}</span>
      </button>
      <span className="month-nav__current">{label}</span>
      <button type="button" className="month-nav__step" aria-label={goToLabel(next)} onClick={() => go(next)}>
        <span>{shortMonthName(next, language)}</span>
        <ChevronRightIcon size={16} />
      </button>
    </nav>
  );
}
