import { useState } from 'react';
import { Dialog } from 'radix-ui';
import { useTranslation } from 'react-i18next';
import { NotAvailableNotice } from './NotAvailable';

/**
 * The quick chat panel over the page. Until the chat can answer, it only
 * says so. Escape and a press on the scrim close it; the focus goes back to
 * where it was when the panel opened.
 */
export function QuickChat({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const [returnTo] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="quick-chat__scrim" />
        <Dialog.Content
          className="quick-chat"
          aria-describedby={undefined}
          onCloseAutoFocus={(e) => {
            // The panel has no trigger of its own to return to.
            e.preventDefault();
            returnTo?.focus();
          }}
        >
          <Dialog.Title className="quick-chat__title">{t('chat.quickChat')}</Dialog.Title>
          <NotAvailableNotice />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
