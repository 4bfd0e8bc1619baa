import { useState, type FocusEvent, type InputHTMLAttributes } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from './cx';
import { moneyEditText, moneyFieldText, moneyPlaceholder, typeIntoMoneyField } from './money';

export interface MoneyInputProps
  extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onBlur' | 'type' | 'defaultValue'> {
  /** Cents; the caller owns it. */
  value: number;
  /** Receives cents, 0 or more, at every change of the text. */
  onChange: (cents: number) => void;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  invalid?: boolean;
}

/**
 * The one control through which an amount is typed. At rest the text follows
 * the value (1,234.56; 1 234,56 in French); while focused the text is the
 * user's own and a change of the value from outside leaves it alone. French
 * takes a decimal comma or a dot.
 */
export function MoneyInput({
  value,
  onChange,
  onBlur,
  onFocus,
  placeholder,
  invalid = false,
  className,
  ...rest
}: MoneyInputProps) {
  const { i18n } = useTranslation();
  const language = i18n.language ?? 'en';
  const [focused, setFocused] = useState(false);
  const [text, setText] = useState('');

  return (
    <div className={cx('ui-money-input', focused && 'is-focused', invalid && 'is-invalid', className)}>
      <span className="ui-money-input__sign" aria-hidden="true">
        $
      </span>
      <input
        {...rest}
        type="text"
        inputMode="decimal"
        autoComplete="off"
        className="ui-input ui-input--money"
        placeholder={placeholder ?? moneyPlaceholder(language)}
        aria-invalid={invalid || undefined}
        value={focused ? text : moneyFieldText(value, language)}
        onFocus={(event) => {
          setText(value > 0 ? moneyEditText(value, language) : moneyFieldText(value, language));
          setFocused(true);
          onFocus?.(event);
        }}
        onChange={(event) => {
          const typed = typeIntoMoneyField(event.target.value, text, language);
          if (!typed) return;
          setText(typed.text);
          onChange(typed.cents);
        }}
        onBlur={(event) => {
          setFocused(false);
          onBlur?.(event);
        }}
      />
    </div>
  );
}
