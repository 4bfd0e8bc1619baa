import type { ComponentProps, ReactNode } from 'react';
import { Tooltip as T } from 'radix-ui';
import { cx } from './cx';
import { InfoIcon } from './icons';

export function TooltipProvider({ delayDuration = 0, ...rest }: ComponentProps<typeof T.Provider>) {
  return <T.Provider delayDuration={delayDuration} {...rest} />;
}

/** Works with or without a provider above it. */
export function Tooltip(props: ComponentProps<typeof T.Root>) {
  return (
    <TooltipProvider>
      <T.Root {...props} />
    </TooltipProvider>
  );
}

export const TooltipTrigger = T.Trigger;

/** A dark bubble above its trigger by default, 4px away, with an arrow. */
export function TooltipContent({ className, side = 'top', sideOffset = 4, align = 'center', children, ...rest }: ComponentProps<typeof T.Content>) {
  return (
    <T.Portal>
      <T.Content side={side} sideOffset={sideOffset} align={align} className={cx('ui-tooltip', className)} {...rest}>
        {children}
        <T.Arrow className="ui-tooltip__arrow" />
      </T.Content>
    </T.Portal>
  );
}

export interface InfoTipProps {
  /** The button's accessible name. */
  label: string;
  children: ReactNode;
  className?: string;
}

/** A 24px info button whose content shows in a tooltip above it. */
export function InfoTip({ label, children, className }: InfoTipProps) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button type="button" className={cx('ui-info-tip', className)} aria-label={label}>
          <InfoIcon size={14} />
        </button>
      </TooltipTrigger>
      <TooltipContent>{children}</TooltipContent>
    </Tooltip>
  );
}
