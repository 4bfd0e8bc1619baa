import { useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from './cx';
import { Calendar } from './Calendar';
import { formatPickerDate, parseIsoDate, readTypedDate, toIsoDate } from './dates';
import { CalendarIcon } from './icons';
import { REFUSED_ATTRIBUTE } from './MoneyInput';
import { Popover, PopoverAnchor, PopoverContent, PopoverTrigger } from './Popover';

export interface DatePickerProps {
  /** "yyyy-MM-dd"; empty or unreadable text counts as no date. */
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  invalid?: boolean;
  disabled?: boolean;
  captionLayout?: 'label' | 'dropdown';
  startMonth?: Date;
  endMonth?: Date;
  id?: string;
  'aria-label'?: string;
  'aria-labelledby'?: string;
  'aria-describedby'?: string;
  className?: string;
  /** For tests and fixed clocks. */
  today?: Date;
  /** Text shown at first as if typed (a date written another way elsewhere): read, or refused with its reason. */
  initialText?: string;
}

/**
 * A date typed in the field (2026-01-05, Jan 5, 2026 or 5 janv. 2026) or chosen from the
 * calendar, which the button beside it, Alt+Down or Down opens. Text that is
 * no date stays as typed with its reason under the field and is not reported.
 */
export function DatePicker({
  value,
  onChange,
  placeholder = 'Pick a date',
  invalid,
  disabled,
  captionLayout,
  startMonth,
  endMonth,
  className,
  today,
  initialText,
  id,
  'aria-describedby': describedBy,
  ...aria
}: DatePickerProps) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  // The user's text while it differs from the value's; null shows the value.
  const [typed, setTyped] = useState<string | null>(initialText || null);
  const input = useRef<HTMLInputElement>(null);
  const date = parseIsoDate(value);
  const text = typed ?? (date ? formatPickerDate(date, i18n.language ?? 'en') : '');
  const refused = typed !== null && typed.trim() !== '' && readTypedDate(typed) === null;
  const faultId = `${id ?? 'date'}-fault`;
  // The field and the button both name the calendar they open; it is named for screen readers.
  const calendarId = `${useId()}-calendar`;

  /** Reads the typed text: a date is reported, blank clears, anything else waits with its reason. */
  const commit = () => {
    if (typed === null) return;
    if (typed.trim() === '') {
      setTyped(null);
      if (value !== '') onChange('');
      return;
    }
    const read = readTypedDate(typed);
    if (!read) return;
    setTyped(null);
    const iso = toIsoDate(read);
    if (iso !== value) onChange(iso);
  };

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverAnchor asChild>
        <div className={cx('ui-date-picker', (invalid || refused) && 'is-invalid', className)}>
          <input
            ref={input}
            id={id}
            type="text"
            role="combobox"
            aria-haspopup="dialog"
            aria-expanded={open}
            aria-controls={open ? calendarId : undefined}
            autoComplete="off"
            className="ui-input ui-date-picker__input"
            placeholder={placeholder}
            disabled={disabled}
            aria-invalid={invalid || refused || undefined}
            aria-describedby={[describedBy, refused ? faultId : null].filter(Boolean).join(' ') || undefined}
            {...{ [REFUSED_ATTRIBUTE]: refused ? 'date' : undefined }}
            {...aria}
            value={text}
            onChange={(e) => setTyped(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown') {
                e.preventDefault();
                commit();
                setOpen(true);
              } else if (e.key === 'Enter') {
                // The form's own Enter follows with the date read.
                commit();
              }
            }}
          />
          <PopoverTrigger
            type="button"
            tabIndex={-1}
            aria-controls={open ? calendarId : undefined}
            className="ui-button ui-button--ghost ui-button--size-icon-sm ui-date-picker__open"
            aria-label={t('common.openCalendar')}
            disabled={disabled}
          >
            <CalendarIcon />
          </PopoverTrigger>
        </div>
      </PopoverAnchor>
      {refused && (
        <p id={faultId} className="ui-field__error" role="alert">
          {t('common.dateUnreadable')}
        </p>
      )}
      <PopoverContent
        id={calendarId}
        aria-label={t('common.calendar')}
        align="start"
        className="ui-date-picker__popover"
        onOpenAutoFocus={(e) => {
          // The day takes the focus here, once this layer is the focus scope in charge (a dialog
          // around the field would otherwise take it back).
          e.preventDefault();
          (e.currentTarget as HTMLElement).querySelector<HTMLElement>('.ui-calendar__day[tabindex="0"]')?.focus();
        }}
        onCloseAutoFocus={(e) => {
          e.preventDefault();
          input.current?.focus();
        }}
      >
        <Calendar
          selected={date}
          defaultMonth={date ?? undefined}
          captionLayout={captionLayout}
          startMonth={startMonth}
          endMonth={endMonth}
          today={today}
          autoFocus
          onSelect={(day) => {
            setTyped(null);
            onChange(toIsoDate(day));
            setOpen(false);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}
