import type { ComponentProps } from 'react';
import { Slot } from 'radix-ui';
import { cx } from './cx';

export type ButtonVariant = 'default' | 'outline' | 'secondary' | 'ghost' | 'destructive' | 'link';
export type ButtonSize = 'default' | 'xs' | 'sm' | 'lg' | 'icon' | 'icon-xs' | 'icon-sm' | 'icon-lg';

export interface ButtonProps extends ComponentProps<'button'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** Draws the child element (a link, say) as the button. */
  asChild?: boolean;
}

export function buttonClass(variant: ButtonVariant = 'default', size: ButtonSize = 'default', className?: string) {
  return cx('ui-button', `ui-button--${variant}`, `ui-button--size-${size}`, className);
}

export function Button({ variant, size, asChild = false, className, type, ...rest }: ButtonProps) {
  if (asChild) return <Slot.Root className={buttonClass(variant, size, className)} {...rest} />;
  return <button type={type ?? 'button'} className={buttonClass(variant, size, className)} {...rest} />;
}
