import type { ComponentProps } from 'react';
import { cx } from './cx';

export interface InputProps extends ComponentProps<'input'> {
  /** Right-aligned text in the money style. */
  money?: boolean;
  invalid?: boolean;
}

export function Input({ money, invalid, className, type = 'text', ...rest }: InputProps) {
  return (
    <input
      type={type}
      className={cx('ui-input', money && 'ui-input--money', invalid && 'is-invalid', className)}
      aria-invalid={invalid || rest['aria-invalid'] || undefined}
      {...rest}
    />
  );
}

export interface LabelProps extends ComponentProps<'label'> {
  required?: boolean;
}

/** A required label ends with a "*" that screen readers skip. */
export function Label({ required, className, children, ...rest }: LabelProps) {
  return (
    <label className={cx('ui-label', className)} {...rest}>
      {children}
      {required && (
        <span className="ui-label__required" aria-hidden="true">
          {' *'}
        </span>
      )}
    </label>
  );
}
