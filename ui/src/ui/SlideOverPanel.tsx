import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog as D } from 'radix-ui';
import { cx } from './cx';
import { CrossIcon } from './icons';
import { noteClosing, OpenerMemo, restoreFocus, type Opener } from './returnFocus';

const FOCUS_DELAY_MS = 100;
const FIRST_FIELD = 'input, select, textarea, button';

export interface SlideOverPanelProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  className?: string;
}

/**
 * A modal panel along the right edge. On opening the focus moves, after the
 * slide has started, to the panel's first field or button; on closing it goes
 * back to where it was. Escape or a click on the scrim closes it.
 */
export function SlideOverPanel({ open, onClose, title, description, children, className }: SlideOverPanelProps) {
  const { t } = useTranslation();
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const returnTo = useRef<Opener | null>(null);
  useEffect(() => () => noteClosing(returnTo.current), []);

  useEffect(() => {
    if (!open) clearTimeout(timer.current);
    return () => clearTimeout(timer.current);
  }, [open]);

  return (
    <D.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <D.Portal>
        <D.Overlay className="ui-scrim ui-panel__overlay" />
        <D.Content
          className={cx('ui-panel', className)}
          {...(description ? {} : { 'aria-describedby': undefined })}
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            const panel = event.currentTarget as HTMLElement;
            panel.focus();
            clearTimeout(timer.current);
            timer.current = setTimeout(() => {
              const first = [...panel.querySelectorAll<HTMLElement>(FIRST_FIELD)].find(
                (el) => !el.hasAttribute('data-panel-close') && !el.hasAttribute('disabled'),
              );
              (first ?? panel).focus();
            }, FOCUS_DELAY_MS);
          }}
          onCloseAutoFocus={(event) => {
            clearTimeout(timer.current);
            const opener = returnTo.current;
            returnTo.current = null;
            if (restoreFocus(opener)) event.preventDefault();
          }}
        >
          <OpenerMemo into={returnTo} />
          <div className="ui-panel__header">
            <div className="ui-panel__heading">
              <D.Title asChild>
                <h2 className="ui-panel__title">{title}</h2>
              </D.Title>
              {description && <D.Description className="ui-panel__description">{description}</D.Description>}
            </div>
            <D.Close className="ui-button ui-button--ghost ui-button--size-icon-sm" aria-label={t('common.closePanel')} data-panel-close="">
              <CrossIcon />
            </D.Close>
          </div>
          <div className="ui-panel__content">{children}</div>
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}
