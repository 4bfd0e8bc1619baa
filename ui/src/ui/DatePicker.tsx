import { useState } from 'react';
import { cx } from './cx';
import { Calendar } from './Calendar';
import { formatPickerDate, parseIsoDate, toIsoDate } from './dates';
import { CalendarIcon } from './icons';
import { Popover, PopoverContent, PopoverTrigger } from './Popover';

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
  'aria-labelledby'?: string;
  'aria-describedby'?: string;
  className?: string;
  /** For tests and fixed clocks. */
  today?: Date;
}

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
  ...aria
}: DatePickerProps) {
  const [open, setOpen] = useState(false);
  const date = parseIsoDate(value);

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger
        className={cx(
          'ui-button ui-button--outline ui-button--size-default ui-date-picker',
          invalid && 'is-invalid',
          className,
        )}
        aria-invalid={invalid || undefined}
        disabled={disabled}
        {...aria}
      >
        <CalendarIcon />
        {date ? (
          <span>{formatPickerDate(date)}</span>
        ) : (
          <span className="ui-date-picker__placeholder">{placeholder}</span>
        )}
      </PopoverTrigger>
      <PopoverContent align="start" className="ui-date-picker__popover" onOpenAutoFocus={(e) => e.preventDefault()}>
        <Calendar
          selected={date}
          defaultMonth={date ?? undefined}
          captionLayout={captionLayout}
          startMonth={startMonth}
          endMonth={endMonth}
          today={today}
          autoFocus
          onSelect={(day) => {
            onChange(toIsoDate(day));
            setOpen(false);
          }}
        />
      </PopoverContent>
    </Popover>
  );
}
