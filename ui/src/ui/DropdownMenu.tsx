import type { ComponentProps } from 'react';
import { DropdownMenu as M } from 'radix-ui';
import { cx } from './cx';

export const DropdownMenu = M.Root;
export const DropdownMenuTrigger = M.Trigger;
export const DropdownMenuGroup = M.Group;

/** Aligned to the trigger's start, below it, 4px away. */
export function DropdownMenuContent({ className, ...rest }: ComponentProps<typeof M.Content>) {
  return (
    <M.Portal>
      <M.Content align="start" side="bottom" sideOffset={4} className={cx('ui-menu', 'ui-floating', className)} {...rest} />
    </M.Portal>
  );
}

export function DropdownMenuItem({
  variant = 'default',
  inset,
  className,
  ...rest
}: ComponentProps<typeof M.Item> & { variant?: 'default' | 'destructive'; inset?: boolean }) {
  return (
    <M.Item
      className={cx('ui-menu__item', variant === 'destructive' && 'ui-menu__item--destructive', inset && 'ui-menu__item--inset', className)}
      {...rest}
    />
  );
}

export const DropdownMenuLabel = ({ className, inset, ...rest }: ComponentProps<typeof M.Label> & { inset?: boolean }) => (
  <M.Label className={cx('ui-menu__label', inset && 'ui-menu__item--inset', className)} {...rest} />
);
export const DropdownMenuSeparator = ({ className, ...rest }: ComponentProps<typeof M.Separator>) => (
  <M.Separator className={cx('ui-menu__separator', className)} {...rest} />
);
