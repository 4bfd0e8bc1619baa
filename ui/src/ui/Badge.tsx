import type { HTMLAttributes } from 'react';
import { cx } from './cx';

export type BadgeVariant = 'neutral' | 'good' | 'caution' | 'over' | 'brand' | 'outline';
/** Other names in use, drawn as the look they stand for. */
export type BadgeAlias = 'default' | 'secondary' | 'destructive' | 'ghost' | 'link';

const ALIASES: Record<BadgeAlias, BadgeVariant> = {
  default: 'brand',
  secondary: 'neutral',
  destructive: 'over',
  ghost: 'neutral',
  link: 'outline',
};

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  variant?: BadgeVariant | BadgeAlias;
}

export function Badge({ variant = 'neutral', className, ...rest }: BadgeProps) {
  const look = (ALIASES as Record<string, BadgeVariant>)[variant] ?? (variant as BadgeVariant);
  return <span className={cx('ui-badge', `ui-badge--${look}`, className)} {...rest} />;
}
