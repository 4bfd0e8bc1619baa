import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../notices/notify';
import { cx } from './cx';
import { MoneyInput } from './MoneyInput';
import { MoneyText, type MaskOptions } from './MoneyText';

/**
 * The shared life of both inline editors: a focusable value at rest, a field
 * while editing, Enter or leaving the field saves, Escape cancels. A save
 * shows "Change saved" once it has succeeded; a failed save shows the failure
 * notice and the previous value comes back.
 */
function useInlineEdit<T>(
  value: T,
  onSave: (next: T) => unknown,
  accepts: (next: T) => boolean,
  normalise: (next: T) => T = (next) => next,
) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [working, setWorking] = useState(value);
  // The saved value shown until the caller's value catches up with it.
  const [pending, setPending] = useState<{ value: T } | null>(null);
  const editingRef = useRef(false);
  const refocus = useRef(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const shown = pending ? pending.value : value;

  useEffect(() => {
    setPending(null);
  }, [value]);

  useEffect(() => {
    if (!editing && refocus.current) {
      refocus.current = false;
      buttonRef.current?.focus();
    }
  }, [editing]);

  const start = () => {
    editingRef.current = true;
    setWorking(shown);
    setEditing(true);
  };

  const stop = (returnFocus: boolean) => {
    editingRef.current = false;
    refocus.current = returnFocus;
    setEditing(false);
  };

  const save = (returnFocus: boolean) => {
    if (!editingRef.current) return;
    stop(returnFocus);
    const next = normalise(working);
    if (!accepts(next)) return;
    setPending({ value: next });
    Promise.resolve()
      .then(() => onSave(next))
      .then(
        () => {
          notify.success(t('shell.changeSaved'));
        },
        () => {
          setPending(null);
          notify.error(t('toast.saveFailed'));
        },
      );
  };

  const cancel = (returnFocus = true) => {
    if (!editingRef.current) return;
    setWorking(shown);
    stop(returnFocus);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      save(true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    }
  };

  return { editing, working, setWorking, shown, start, save, cancel, onKeyDown, buttonRef };
}

interface AtRestProps {
  buttonRef: RefObject<HTMLButtonElement | null>;
  onStart: () => void;
  label?: string;
  className?: string;
  children: ReactNode;
}

function AtRest({ buttonRef, onStart, label, className, children }: AtRestProps) {
  return (
    <button
      ref={buttonRef}
      type="button"
      className={cx('ui-inline-edit', className)}
      aria-label={label}
      onClick={onStart}
    >
      {children}
    </button>
  );
}

export interface InlineMoneyEditorProps extends MaskOptions {
  /** Cents. */
  value: number;
  /** May return a promise; its rejection counts as a failed save. */
  onSave: (cents: number) => unknown;
  /** Accessible name of the value at rest and of the field. */
  label?: string;
  className?: string;
}

/**
 * Saves only an amount above 0 that differs from the value. While the text is
 * refused nothing is saved: Enter and leaving the field keep it with its
 * reason under it, and Escape puts the value back.
 */
export function InlineMoneyEditor({ value, onSave, label, className, masked, maskedLabel }: InlineMoneyEditorProps) {
  const edit = useInlineEdit(value, onSave, (next) => next > 0 && next !== value);
  const [refused, setRefused] = useState(false);
  if (edit.editing) {
    return (
      <MoneyInput
        className={cx('ui-inline-edit__field', className)}
        value={edit.working}
        onChange={edit.setWorking}
        onFault={(fault) => setRefused(fault !== null)}
        onBlur={() => {
          if (!refused) edit.save(false);
        }}
        onKeyDown={(event) => {
          if (refused && event.key === 'Enter') return event.preventDefault();
          if (event.key === 'Escape') setRefused(false);
          edit.onKeyDown(event);
        }}
        aria-label={label}
        autoFocus
      />
    );
  }
  return (
    <AtRest buttonRef={edit.buttonRef} onStart={edit.start} label={label} className={className}>
      <MoneyText cents={edit.shown} masked={masked} maskedLabel={maskedLabel} />
    </AtRest>
  );
}

export interface InlineTextEditorProps {
  value: string;
  onSave: (text: string) => unknown;
  label?: string;
  className?: string;
}

/** Saves the trimmed text when it is not empty and differs from the value. */
export function InlineTextEditor({ value, onSave, label, className }: InlineTextEditorProps) {
  const edit = useInlineEdit(
    value,
    onSave,
    (next) => next !== '' && next !== value,
    (next) => next.trim(),
  );
  if (edit.editing) {
    return (
      <input
        type="text"
        className={cx('ui-input', 'ui-inline-edit__field', className)}
        value={edit.working}
        onChange={(e) => edit.setWorking(e.target.value)}
        onBlur={() => edit.save(false)}
        onKeyDown={edit.onKeyDown}
        onFocus={(e) => e.currentTarget.select()}
        aria-label={label}
        autoFocus
      />
    );
  }
  return (
    <AtRest buttonRef={edit.buttonRef} onStart={edit.start} label={label} className={className}>
      {edit.shown}
    </AtRest>
  );
}
