import type { HTMLAttributes } from 'react';
import { cx } from './cx';

export interface CardProps extends HTMLAttributes<HTMLDivElement> {
  size?: 'default' | 'sm';
  /** Pointer, hover background and focus outline; the caller gives it its action. */
  interactive?: boolean;
  /** No padding and no gaps. */
  flush?: boolean;
}

export function Card({ size = 'default', interactive, flush, className, ...rest }: CardProps) {
  return (
    <div
      className={cx(
        'ui-card',
        size === 'sm' && 'ui-card--sm',
        interactive && 'ui-card--interactive',
        flush && 'ui-card--flush',
        className,
      )}
      {...rest}
    />
  );
}

type DivProps = HTMLAttributes<HTMLDivElement>;
export const CardHeader = ({ className, ...rest }: DivProps) => <div className={cx('ui-card__header', className)} {...rest} />;
export const CardTitle = ({ className, ...rest }: HTMLAttributes<HTMLHeadingElement>) => (
  <h3 className={cx('ui-card__title', className)} {...rest} />
);
export const CardDescription = ({ className, ...rest }: DivProps) => (
  <div className={cx('ui-card__description', className)} {...rest} />
);
/** Sits at the right of the header's title and description. */
export const CardAction = ({ className, ...rest }: DivProps) => <div className={cx('ui-card__action', className)} {...rest} />;
export const CardContent = ({ className, ...rest }: DivProps) => <div className={cx('ui-card__content', className)} {...rest} />;
export const CardFooter = ({ className, ...rest }: DivProps) => <div className={cx('ui-card__footer', className)} {...rest} />;
