import type { KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../i18n';
import { Button } from '../ui';
import { ChevronLeftIcon, ChevronRightIcon } from '../ui/icons';
import { addMonths, currentMonth, monthYearLabel, shortMonthName, type YearMonth } from './months';
import { usePeriod, usePeriodStep } from './period';

export function MonthNavigator() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { year, month, label, setPeriod } = usePeriod();
  const step = usePeriodStep();
  const previous = addMonths({ year, month }, -1);
  const next = addMonths({ year, month }, 1);

  const today = currentMonth();
  const onCurrentMonth = today.year === year && today.month === month;

  const goToLabel = (ym: YearMonth) => `${t('budget.goTo')} ${monthYearLabel(ym, language)}`;

  // Arrow keys step while the focus is on the navigator or one of its buttons.
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowLeft') {
      e.preventDefault();
      step(-1);
    } else if (e.key === 'ArrowRight') {
      e.preventDefault();
      step(1);
    }
  };

  // Every part has a fixed width, so the buttons stay in place whatever the months' names; the way
  // back to the current month keeps its place too, hidden while it would lead nowhere.
  return (
    <nav className="month-nav" aria-label={t('budget.monthNavigation')} tabIndex={0} onKeyDown={onKeyDown}>
      <Button
        variant="ghost"
        size="sm"
        className={`month-nav__today${onCurrentMonth ? ' is-hidden' : ''}`}
        tabIndex={onCurrentMonth ? -1 : undefined}
        onClick={() => setPeriod(today.year, today.month)}
      >
        {t('budget.thisMonth')}
      </Button>
      <Button
        variant="ghost"
        size="sm"
        className="month-nav__step month-nav__step--previous"
        aria-label={goToLabel(previous)}
        onClick={() => step(-1)}
      >
        <ChevronLeftIcon />
        <span className="month-nav__step-name">{shortMonthName(previous, language)}</span>
      </Button>
      <span className="month-nav__current">{label}</span>
      <Button
        variant="ghost"
        size="sm"
        className="month-nav__step month-nav__step--next"
        aria-label={goToLabel(next)}
        onClick={() => step(1)}
      >
        <span className="month-nav__step-name">{shortMonthName(next, language)}</span>
        <ChevronRightIcon />
      </Button>
    </nav>
  );
}
