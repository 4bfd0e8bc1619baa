import { cx } from './cx';

/** The fill's width in percent, limited to 0..100 and rounded to a tenth; 0 when the range is empty. */
export function meterPercent(value: number, min = 0, max = 100): number {
  if (!(max > min)) return 0;
  const raw = ((value - min) / (max - min)) * 100;
  return Math.round(Math.min(100, Math.max(0, raw)) * 10) / 10;
}

export interface MeterProps {
  value: number;
  min?: number;
  max?: number;
  label: string;
  valueText?: string;
  className?: string;
}

export function Meter({ value, min = 0, max = 100, label, valueText, className }: MeterProps) {
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuenow={value}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuetext={valueText}
      className={cx('ui-meter', className)}
    >
      <div className="ui-meter__fill" style={{ width: `${meterPercent(value, min, max)}%` }} />
    </div>
  );
}

export interface StepMeterProps {
  completed: number;
  total: number;
  label: string;
  valueText?: string;
  className?: string;
}

export function StepMeter({ completed, total, label, valueText, className }: StepMeterProps) {
  const count = Math.max(0, Math.floor(total));
  const filled = Math.min(count, Math.max(0, completed));
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuenow={filled}
      aria-valuemin={0}
      aria-valuemax={count}
      aria-valuetext={valueText}
      className={cx('ui-step-meter', className)}
    >
      {Array.from({ length: count }, (_, i) => (
        <span key={i} className={cx('ui-step-meter__bar', i < filled && 'is-filled')} />
      ))}
    </div>
  );
}
