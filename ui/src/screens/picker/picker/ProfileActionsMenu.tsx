import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { Dataset } from '../../../types';
import { Button, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '../../../ui';

/** How the menu was asked to open before its script arrived. */
export type EarlyOpen = 'pointer' | 'keyboard' | null;

export interface ProfileActionsMenuProps {
  dataset: Dataset;
  onRename: () => void;
  onDelete: () => void;
  /** Opened at once, as asked before this script arrived; a key opens it on its first item. */
  openedEarly?: EarlyOpen;
  /** The button stood in for had the focus: this one takes it. */
  takeFocus?: boolean;
}

/** A local profile's menu: rename, and delete unless it is the default profile. */
export function ProfileActionsMenu({ dataset, onRename, onDelete, openedEarly = null, takeFocus = false }: ProfileActionsMenuProps) {
  const { t } = useTranslation();
  const trigger = useRef<HTMLButtonElement>(null);
  const content = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (openedEarly === null) {
      if (takeFocus) trigger.current?.focus();
      return;
    }
    if (openedEarly !== 'keyboard') return;
    // Opened by a key before the menu listened to keys: on its first item, as a key opens it,
    // once the menu has taken the focus.
    const frame = requestAnimationFrame(() => content.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus());
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- how it was opened early counts only as the menu first appears
  }, []);

  // Not modal: the dialog it opens takes the focus and the pointer over from it.
  return (
    <DropdownMenu modal={false} defaultOpen={openedEarly !== null}>
      <DropdownMenuTrigger asChild>
        <Button
          ref={trigger}
          variant="ghost"
          size="icon"
          className="picker__actions"
          aria-label={t('datasets.profileActions', { name: dataset.label })}
        >
          <span aria-hidden="true">⋯</span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent ref={content} align="end">
        <DropdownMenuItem onSelect={onRename}>{t('datasets.renameProfile')}</DropdownMenuItem>
        {!dataset.is_default && (
          <DropdownMenuItem variant="destructive" onSelect={onDelete}>
            {t('datasets.deleteProfile')}
          </DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
