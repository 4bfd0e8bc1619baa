import { useTranslation } from 'react-i18next';
import { Dialog, DialogContent, DialogTitle } from '../ui';
import { NotAvailableNotice } from './NotAvailable';

/**
 * The quick chat panel over the page. Until the chat can answer, it only
 * says so. Escape and a press on the scrim close it; the focus goes back to
 * where it was when the panel opened.
 */
export function QuickChat({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="quick-chat" showCloseButton={false} aria-describedby={undefined}>
        <DialogTitle>{t('chat.quickChat')}</DialogTitle>
        <NotAvailableNotice />
      </DialogContent>
    </Dialog>
  );
}
