import type { HTMLAttributes, ReactNode } from 'react';
import { cx } from './cx';

export interface AlertProps extends HTMLAttributes<HTMLDivElement> {
  variant?: 'info' | 'caution' | 'over';
  icon?: ReactNode;
}

/** The over variant is announced as an alert. */
export function Alert({ variant = 'info', icon, className, children, ...rest }: AlertProps) {
  return (
    <div
      role={variant === 'over' ? 'alert' : undefined}
      className={cx('ui-alert', `ui-alert--${variant}`, className)}
      {...rest}
    >
      {icon && (
        <span className="ui-alert__icon" aria-hidden="true">
          {icon}
        </span>
      )}
      <div className="ui-alert__body">{children}</div>
    </div>
  );
}

export const AlertTitle = ({ className, ...rest }: HTMLAttributes<HTMLDivElement>) => (
  <div className={cx('ui-alert__title', className)} {...rest} />
);
export const AlertDescription = ({ className, ...rest }: HTMLAttributes<HTMLDivElement>) => (
  <div className={cx('ui-alert__description', className)} {...rest} />
);
