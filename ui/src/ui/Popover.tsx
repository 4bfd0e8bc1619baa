import type { ComponentProps } from 'react';
import { Popover as P } from 'radix-ui';
import { cx } from './cx';

export const Popover = P.Root;
export const PopoverTrigger = P.Trigger;
export const PopoverAnchor = P.Anchor;

export function PopoverContent({ className, sideOffset = 4, ...rest }: ComponentProps<typeof P.Content>) {
  return (
    <P.Portal>
      <P.Content sideOffset={sideOffset} className={cx('ui-popover', 'ui-floating', className)} {...rest} />
    </P.Portal>
  );
}
