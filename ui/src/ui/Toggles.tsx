import type { ComponentProps } from 'react';
import { Checkbox as C, Slider as SL, Switch as SW } from 'radix-ui';
import { cx } from './cx';
import { CheckIcon, MinusIcon } from './icons';

export interface CheckboxProps extends Omit<ComponentProps<typeof C.Root>, 'checked'> {
  checked?: boolean;
  /** Shows a minus: some but not all of a group are checked. */
  indeterminate?: boolean;
}

/** A 15px box within a 24px target. */
export function Checkbox({ checked, indeterminate, className, ...rest }: CheckboxProps) {
  return (
    <C.Root
      className={cx('ui-checkbox', className)}
      checked={indeterminate ? 'indeterminate' : checked}
      {...rest}
    >
      <span className="ui-checkbox__box">
        <C.Indicator className="ui-checkbox__mark">
          {indeterminate ? <MinusIcon size={12} strokeWidth={3} /> : <CheckIcon size={12} strokeWidth={3} />}
        </C.Indicator>
      </span>
    </C.Root>
  );
}

export function Switch({ className, ...rest }: ComponentProps<typeof SW.Root>) {
  return (
    <SW.Root className={cx('ui-switch', className)} {...rest}>
      <SW.Thumb className="ui-switch__knob" />
    </SW.Root>
  );
}

export interface SliderProps extends Omit<ComponentProps<typeof SL.Root>, 'value' | 'defaultValue' | 'onValueChange'> {
  label: string;
  /** What screen readers hear for the value ("25%", "$1,200"). */
  valueText?: string;
  value: number;
  onValueChange: (value: number) => void;
}

export function Slider({ label, valueText, value, onValueChange, className, ...rest }: SliderProps) {
  return (
    <SL.Root
      className={cx('ui-slider', className)}
      value={[value]}
      onValueChange={(values) => onValueChange(values[0] ?? value)}
      {...rest}
    >
      <SL.Track className="ui-slider__track">
        <SL.Range className="ui-slider__range" />
      </SL.Track>
      <SL.Thumb className="ui-slider__thumb" aria-label={label} aria-valuetext={valueText} />
    </SL.Root>
  );
}
