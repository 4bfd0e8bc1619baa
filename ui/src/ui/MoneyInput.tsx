import { useState, type FocusEvent, type InputHTMLAttributes } from 'react';
import { useTranslation } from 'react-i18next';
import { isFrench } from '../i18n/language';
import { cx } from './cx';
import { moneyEditText, moneyFieldText, moneyPlaceholder, readMoneyText, type MoneyFault } from './money';

export interface MoneyInputProps
  extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onBlur' | 'type' | 'defaultValue'> {
  /** Cents; the caller owns it. */
  value: number;
  /** Receives cents, 0 or more, at every change of the text that reads as an amount. */
  onChange: (cents: number) => void;
  /** Told when the text stops or starts reading as an amount (null: it reads). */
  onFault?: (fault: MoneyFault | null) => void;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  invalid?: boolean;
  /** Text shown at first in place of the value: a kept draft's refused text comes back with its reason. */
  initialText?: string;
}

/**
 * Marks a field whose text was refused (an amount or a date that does not
 * read): what it shows is not what it holds, so a form must not save then.
 */
export const REFUSED_ATTRIBUTE = 'data-refused';

/** The first field under `root` whose text is refused, if any. */
export function refusedInput(root: ParentNode): HTMLInputElement | null {
  return root.querySelector<HTMLInputElement>(`input[${REFUSED_ATTRIBUTE}]`);
}

/**
 * The check every saver makes before sending what a form holds: while a field
 * under `root` shows refused text, the form holds an amount the user no longer
 * sees. That field takes the focus (its reason stays under it) and the answer
 * is true: send nothing.
 */
export function stopAtRefusal(root: ParentNode | null | undefined): boolean {
  const refused = root ? refusedInput(root) : null;
  refused?.focus();
  return refused !== null;
}

/** Whether this one field shows refused text (an auto-saving field asks as it is left). */
export function isRefused(input: HTMLInputElement): boolean {
  return input.hasAttribute(REFUSED_ATTRIBUTE);
}

/**
 * The one control through which an amount is typed. At rest the text follows
 * the value (1,234.56; 1 234,56 in French); while focused the text is the
 * user's own and a change of the value from outside leaves it alone. Text that
 * does not read exactly as an amount is kept as typed, never reported, and
 * the reason shows under the field until it is mended. The dollar sign stands
 * where the language writes it in every amount: before the figure ($1,234.56),
 * after it in French (1 234,56 $).
 */
export function MoneyInput({
  value,
  onChange,
  onFault,
  onBlur,
  onFocus,
  placeholder,
  invalid = false,
  initialText,
  className,
  id,
  'aria-describedby': describedBy,
  ...rest
}: MoneyInputProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? 'en';
  const [focused, setFocused] = useState(false);
  const [text, setText] = useState(initialText ?? '');
  const [fault, setFault] = useState<MoneyFault | null>(() =>
    initialText ? (readMoneyText(initialText, language).fault ?? null) : null,
  );
  const faultId = `${id ?? 'money'}-fault`;
  const shown = focused || fault ? text : moneyFieldText(value, language);
  const signAfter = isFrench(language);
  const sign = (
    <span className="ui-money-input__sign" aria-hidden="true">
      $
    </span>
  );

  return (
    <>
      <div
        className={cx(
          'ui-money-input',
          signAfter && 'ui-money-input--sign-after',
          focused && 'is-focused',
          (invalid || fault) && 'is-invalid',
          className,
        )}
      >
        {!signAfter && sign}
        <input
          {...rest}
          id={id}
          type="text"
          inputMode="decimal"
          autoComplete="off"
          className="ui-input ui-input--money"
          placeholder={placeholder ?? moneyPlaceholder(language)}
          aria-invalid={invalid || fault ? true : undefined}
          aria-describedby={[describedBy, fault ? faultId : null].filter(Boolean).join(' ') || undefined}
          {...{ [REFUSED_ATTRIBUTE]: fault ?? undefined }}
          value={shown}
          onFocus={(event) => {
            if (!fault) setText(value > 0 ? moneyEditText(value, language) : moneyFieldText(value, language));
            setFocused(true);
            onFocus?.(event);
          }}
          onChange={(event) => {
            const typed = event.target.value;
            const reading = readMoneyText(typed, language);
            setText(typed);
            const next = reading.fault ?? null;
            if (next !== fault) {
              setFault(next);
              onFault?.(next);
            }
            if (reading.fault === undefined) onChange(reading.cents);
          }}
          onBlur={(event) => {
            setFocused(false);
            onBlur?.(event);
          }}
        />
        {signAfter && sign}
      </div>
      {fault && (
        <p id={faultId} className="ui-field__error" role="alert">
          {t(`money.${fault}`)}
        </p>
      )}
    </>
  );
}
