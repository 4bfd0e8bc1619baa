import { useId, useMemo, useState, type KeyboardEvent } from 'react';
import { Input, cx } from '../../../ui';

const SHOWN = 50;

export interface ComboboxProps {
  id: string;
  value: string;
  onChange: (value: string) => void;
  /** The names offered while typing; null offers none (free text only). */
  options: readonly string[] | null;
  placeholder?: string;
  /** Shown in place of the list when nothing matches. */
  emptyText: string;
  invalid?: boolean;
  disabled?: boolean;
  'aria-describedby'?: string;
  /** Told when the list opens and closes (a dialog keeps Escape for the list while it is open). */
  onListOpenChange?: (open: boolean) => void;
}

/**
 * A text field that offers matching names from a list: typing filters it, the arrow keys move
 * through it, Enter or a click takes a name, Escape closes the list. Any text may be kept.
 */
export function Combobox({
  id,
  value,
  onChange,
  options,
  placeholder,
  emptyText,
  invalid,
  disabled,
  'aria-describedby': describedBy,
  onListOpenChange,
}: ComboboxProps) {
  const listId = useId();
  const [open, setOpenState] = useState(false);
  const [active, setActive] = useState(-1);
  const setOpen = (next: boolean) => {
    setOpenState(next);
    onListOpenChange?.(next);
    if (!next) setActive(-1);
  };

  const matches = useMemo(() => {
    if (!options) return [];
    const query = value.trim().toLocaleLowerCase();
    if (query === '') return options.slice(0, SHOWN);
    const starts = options.filter((o) => o.toLocaleLowerCase().startsWith(query));
    const contains = options.filter((o) => !o.toLocaleLowerCase().startsWith(query) && o.toLocaleLowerCase().includes(query));
    return [...starts, ...contains].slice(0, SHOWN);
  }, [options, value]);
  const shown = open && options !== null;

  const pick = (name: string) => {
    onChange(name);
    setOpen(false);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!options) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!open) setOpen(true);
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setActive((i) => (matches.length === 0 ? -1 : (i + step + matches.length) % matches.length));
    } else if (e.key === 'Enter' && shown && active >= 0 && matches[active] !== undefined) {
      e.preventDefault();
      pick(matches[active]);
    } else if (e.key === 'Escape' && shown) {
      e.preventDefault();
      setOpen(false);
    }
  };

  return (
    <div className="car-combobox">
      <Input
        id={id}
        role={options ? 'combobox' : undefined}
        aria-autocomplete={options ? 'list' : undefined}
        aria-expanded={options ? shown : undefined}
        aria-controls={options && shown ? listId : undefined}
        aria-activedescendant={shown && active >= 0 ? `${listId}-${active}` : undefined}
        aria-describedby={describedBy}
        autoComplete="off"
        value={value}
        placeholder={placeholder}
        invalid={invalid}
        disabled={disabled}
        onChange={(e) => {
          onChange(e.target.value);
          if (options && !open) setOpen(true);
          setActive(-1);
        }}
        onFocus={() => options && setOpen(true)}
        onClick={() => options && !open && setOpen(true)}
        onBlur={() => open && setOpen(false)}
        onKeyDown={onKeyDown}
      />
      {shown &&
        (matches.length === 0 ? (
          <div className="car-combobox__list car-combobox__empty">{emptyText}</div>
        ) : (
          <ul id={listId} role="listbox" aria-labelledby={`${id}-label`} className="car-combobox__list ui-floating">
            {matches.map((name, i) => (
              <li
                key={name}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={i === active}
                className={cx('car-combobox__option', i === active && 'is-active')}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => pick(name)}
              >
                {name}
              </li>
            ))}
          </ul>
        ))}
    </div>
  );
}
