import { useEffect, useRef, type ComponentProps } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog as D } from 'radix-ui';
import { cx } from './cx';
import { CrossIcon } from './icons';
import { Button } from './Button';
import { noteClosing, OpenerMemo, restoreFocus, type Opener } from './returnFocus';

export const Dialog = D.Root;
export const DialogTrigger = D.Trigger;
export const DialogClose = D.Close;

function CloseButton() {
  const { t } = useTranslation();
  return (
    <D.Close asChild>
      <Button variant="ghost" size="icon-sm" className="ui-dialog__close">
        <CrossIcon />
        <span className="ui-sr-only">{t('common.close')}</span>
      </Button>
    </D.Close>
  );
}

/** A centred modal over the scrim; the cross at the top right unless turned off. */
export function DialogContent({
  className,
  children,
  showCloseButton = true,
  onOpenAutoFocus,
  onCloseAutoFocus,
  ...rest
}: ComponentProps<typeof D.Content> & { showCloseButton?: boolean }) {
  // A dialog opened from a menu or a row has no trigger to go back to, so the
  // focus returns to whatever had it when the dialog opened, or to the control
  // that stands in for it once it is gone.
  const returnTo = useRef<Opener | null>(null);
  useEffect(() => () => noteClosing(returnTo.current), []);
  return (
    <D.Portal>
      <D.Overlay className="ui-scrim ui-dialog__overlay" />
      <D.Content
        className={cx('ui-dialog', className)}
        onOpenAutoFocus={onOpenAutoFocus}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          const opener = returnTo.current;
          returnTo.current = null;
          if (!event.defaultPrevented && restoreFocus(opener)) event.preventDefault();
        }}
        {...rest}
      >
        <OpenerMemo into={returnTo} />
        {children}
        {showCloseButton && <CloseButton />}
      </D.Content>
    </D.Portal>
  );
}

export const DialogHeader = ({ className, ...rest }: ComponentProps<'div'>) => (
  <div className={cx('ui-dialog__header', className)} {...rest} />
);

/** Buttons sit at the right; an optional close button ends the row. */
export function DialogFooter({
  className,
  children,
  showCloseButton = false,
  closeLabel,
  ...rest
}: ComponentProps<'div'> & { showCloseButton?: boolean; closeLabel?: string }) {
  const { t } = useTranslation();
  return (
    <div className={cx('ui-dialog__footer', className)} {...rest}>
      {children}
      {showCloseButton && (
        <D.Close asChild>
          <Button variant="outline">{closeLabel ?? t('common.close')}</Button>
        </D.Close>
      )}
    </div>
  );
}

export const DialogTitle = ({ className, ...rest }: ComponentProps<typeof D.Title>) => (
  <D.Title className={cx('ui-dialog__title', className)} {...rest} />
);
export const DialogDescription = ({ className, ...rest }: ComponentProps<typeof D.Description>) => (
  <D.Description className={cx('ui-dialog__description', className)} {...rest} />
);
