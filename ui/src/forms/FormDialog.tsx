import type { FormEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  stopAtRefusal,
} from '../ui';

export interface FormDialogProps {
  title: ReactNode;
  description: ReactNode;
  saveLabel: ReactNode;
  busy?: boolean;
  onSubmit: (event: FormEvent) => void;
  onClose: () => void;
  /** Offered while editing: asks to delete the record. */
  onDelete?: () => void;
  deleteLabel?: ReactNode;
  /**
   * Said instead of the form when it cannot be filled in yet (no source, no
   * category); the dialog then only offers to go back.
   */
  blocked?: ReactNode;
  /** More classes for the dialog's box (a wider one, say). */
  className?: string;
  children: ReactNode;
}

/** A form in a dialog: the fields, then delete, cancel and save. Enter saves, Escape cancels. */
export function FormDialog({
  title,
  description,
  saveLabel,
  busy,
  onSubmit,
  onClose,
  onDelete,
  deleteLabel,
  blocked,
  className,
  children,
}: FormDialogProps) {
  const { t } = useTranslation();
  // An amount whose text was refused is not the one the form holds: nothing is
  // sent until it reads, and the focus goes back to it with its reason.
  const submitShown = (event: FormEvent<HTMLFormElement>) => {
    if (stopAtRefusal(event.currentTarget)) event.preventDefault();
    else onSubmit(event);
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className={className}>
        {blocked ? (
          <div className="ui-form">
            <DialogHeader>
              <DialogTitle>{title}</DialogTitle>
              <DialogDescription>{blocked}</DialogDescription>
            </DialogHeader>
            <DialogFooter showCloseButton closeLabel={t('common.back')} />
          </div>
        ) : (
          <form className="ui-form" onSubmit={submitShown} noValidate>
            <DialogHeader>
              <DialogTitle>{title}</DialogTitle>
              <DialogDescription>{description}</DialogDescription>
            </DialogHeader>
            {children}
            <DialogFooter>
              {onDelete && (
                <Button variant="ghost" className="ui-form__footer-start" onClick={onDelete}>
                  {deleteLabel}
                </Button>
              )}
              <Button variant="outline" onClick={onClose}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" disabled={busy}>
                {saveLabel}
              </Button>
            </DialogFooter>
          </form>
        )}
      </DialogContent>
    </Dialog>
  );
}
