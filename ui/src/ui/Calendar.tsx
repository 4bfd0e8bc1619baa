import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { formatShortMonth } from '../lib/format';
import { cx } from './cx';
import { addDays, addMonths, monthGrid, monthIndex, sameDay, startOfMonth } from './dates';
import { ChevronLeftIcon, ChevronRightIcon } from './icons';

export interface CalendarProps {
  selected?: Date | null;
  onSelect?: (date: Date) => void;
  /** The month shown first; the selected date's month or today's when not given. */
  defaultMonth?: Date;
  /** "dropdown" adds month and year lists to the caption. */
  captionLayout?: 'label' | 'dropdown';
  /** The first and last month that can be shown. */
  startMonth?: Date;
  endMonth?: Date;
  disabled?: (date: Date) => boolean;
  /** Moves the focus to the chosen day (or today) when shown. */
  autoFocus?: boolean;
  /** For tests and fixed clocks. */
  today?: Date;
  className?: string;
}

const YEARS_BACK = 100;
const YEARS_AHEAD = 10;

/**
 * A one-month grid of six weeks. Arrow keys move by day and week, Home and
 * End to the week's ends, Page Up and Page Down by month (with Shift, by year);
 * Enter or Space chooses.
 */
export function Calendar({
  selected,
  onSelect,
  defaultMonth,
  captionLayout = 'label',
  startMonth,
  endMonth,
  disabled,
  autoFocus,
  today: todayProp,
  className,
}: CalendarProps) {
  const { i18n } = useTranslation();
  const language = i18n.language ?? 'en';
  const today = useMemo(() => todayProp ?? new Date(), [todayProp]);
  const [month, setMonth] = useState(() => startOfMonth(defaultMonth ?? selected ?? today));
  const [focusDate, setFocusDate] = useState(() => selected ?? today);
  const [moveFocus, setMoveFocus] = useState(!!autoFocus);
  const grid = useRef<HTMLTableElement>(null);

  const minIndex = startMonth ? monthIndex(startMonth) : -Infinity;
  const maxIndex = endMonth ? monthIndex(endMonth) : Infinity;
  const inRange = (d: Date) => monthIndex(d) >= minIndex && monthIndex(d) <= maxIndex;
  const isDisabled = (d: Date) => !inRange(d) || !!disabled?.(d);

  // The focusable day: the remembered one when it is in view, else the first day of the month.
  const days = monthGrid(month);
  const tabbable = days.find((d) => sameDay(d, focusDate) && d.getMonth() === month.getMonth()) ?? month;

  useEffect(() => {
    if (!moveFocus) return;
    setMoveFocus(false);
    grid.current?.querySelector<HTMLButtonElement>('button[tabindex="0"]')?.focus();
  }, [moveFocus, focusDate, month]);

  const showMonth = (target: Date) => {
    const clamped = monthIndex(target) < minIndex ? startMonth! : monthIndex(target) > maxIndex ? endMonth! : target;
    setMonth(startOfMonth(clamped));
  };

  const moveTo = (date: Date) => {
    if (!inRange(date)) return;
    setFocusDate(date);
    if (date.getMonth() !== month.getMonth() || date.getFullYear() !== month.getFullYear()) setMonth(startOfMonth(date));
    setMoveFocus(true);
  };

  const onDayKey = (event: KeyboardEvent<HTMLButtonElement>, day: Date) => {
    const moves: Record<string, () => Date> = {
      ArrowLeft: () => addDays(day, -1),
      ArrowRight: () => addDays(day, 1),
      ArrowUp: () => addDays(day, -7),
      ArrowDown: () => addDays(day, 7),
      Home: () => addDays(day, -day.getDay()),
      End: () => addDays(day, 6 - day.getDay()),
      PageUp: () => addMonths(day, event.shiftKey ? -12 : -1),
      PageDown: () => addMonths(day, event.shiftKey ? 12 : 1),
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    moveTo(move());
  };

  const monthLabel = (d: Date) => d.toLocaleDateString(language, { month: 'long', year: 'numeric' });
  const dayLabel = (d: Date) =>
    d.toLocaleDateString(language, { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' });
  const weekdays = days.slice(0, 7);
  const previous = addMonths(month, -1);
  const next = addMonths(month, 1);

  const yearOptions = () => {
    const first = startMonth ? startMonth.getFullYear() : today.getFullYear() - YEARS_BACK;
    const last = endMonth ? endMonth.getFullYear() : today.getFullYear() + YEARS_AHEAD;
    return Array.from({ length: Math.max(0, last - first + 1) }, (_, i) => first + i);
  };

  return (
    <div className={cx('ui-calendar', className)}>
      <div className="ui-calendar__nav">
        <button
          type="button"
          className="ui-button ui-button--ghost ui-button--size-icon-sm"
          aria-label={monthLabel(previous)}
          disabled={monthIndex(previous) < minIndex}
          onClick={() => showMonth(previous)}
        >
          <ChevronLeftIcon />
        </button>
        {captionLayout === 'dropdown' ? (
          <div className="ui-calendar__dropdowns">
            <select
              className="ui-calendar__select"
              aria-label={month.toLocaleDateString(language, { month: 'long' })}
              value={month.getMonth()}
              onChange={(e) => showMonth(new Date(month.getFullYear(), Number(e.target.value), 1))}
            >
              {Array.from({ length: 12 }, (_, m) => {
                const option = new Date(month.getFullYear(), m, 1);
                return (
                  <option key={m} value={m} disabled={!inRange(option)}>
                    {formatShortMonth(option, language)}
                  </option>
                );
              })}
            </select>
            <select
              className="ui-calendar__select"
              aria-label={String(month.getFullYear())}
              value={month.getFullYear()}
              onChange={(e) => showMonth(new Date(Number(e.target.value), month.getMonth(), 1))}
            >
              {yearOptions().map((y) => (
                <option key={y} value={y}>
                  {y}
                </option>
              ))}
            </select>
          </div>
        ) : (
          <div className="ui-calendar__caption" aria-live="polite">
            {monthLabel(month)}
          </div>
        )}
        <button
          type="button"
          className="ui-button ui-button--ghost ui-button--size-icon-sm"
          aria-label={monthLabel(next)}
          disabled={monthIndex(next) > maxIndex}
          onClick={() => showMonth(next)}
        >
          <ChevronRightIcon />
        </button>
      </div>
      <table ref={grid} role="grid" aria-label={monthLabel(month)} className="ui-calendar__grid">
        <thead>
          <tr>
            {weekdays.map((d) => (
              <th key={d.getDay()} scope="col" abbr={d.toLocaleDateString(language, { weekday: 'long' })}>
                {d.toLocaleDateString(language, { weekday: 'narrow' })}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {Array.from({ length: 6 }, (_, week) => (
            <tr key={week}>
              {days.slice(week * 7, week * 7 + 7).map((day) => {
                const outside = day.getMonth() !== month.getMonth();
                const isSelected = sameDay(day, selected);
                return (
                  <td key={day.getTime()} aria-selected={isSelected || undefined}>
                    <button
                      type="button"
                      tabIndex={sameDay(day, tabbable) && !outside ? 0 : -1}
                      className={cx(
                        'ui-calendar__day',
                        outside && 'is-outside',
                        sameDay(day, today) && 'is-today',
                        isSelected && 'is-selected',
                      )}
                      aria-label={dayLabel(day)}
                      aria-current={sameDay(day, today) ? 'date' : undefined}
                      disabled={isDisabled(day)}
                      onClick={() => {
                        setFocusDate(day);
                        onSelect?.(day);
                      }}
                      onKeyDown={(e) => onDayKey(e, day)}
                    >
                      {day.getDate()}
                    </button>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
