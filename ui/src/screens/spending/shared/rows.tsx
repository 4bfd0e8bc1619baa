// Pieces of the spending tables: the actions column and its delete button, and
// the answer to a confirmed delete.

import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { Button, TableCell, TableHead } from '../../../ui';

/** The head of the actions column, named for screen readers only. */
export function ActionsHead() {
  const { t } = useTranslation();
  return (
    <TableHead className="spending-actions">
      <span className="ui-sr-only">{t('accounts.colActions')}</span>
    </TableHead>
  );
}

/** A row's delete button; pressing it does not open the row. */
export function DeleteCell({ label, onDelete }: { label: string; onDelete: () => void }) {
  const { t } = useTranslation();
  return (
    <TableCell className="spending-actions">
      <Button
        variant="ghost"
        size="sm"
        aria-label={label}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
          onDelete();
        }}
      >
        {t('common.delete')}
      </Button>
    </TableCell>
  );
}

/** The notices of a confirmed delete; the question closes once it succeeded. */
export function deleteHandlers(t: TFunction, close: () => void) {
  return {
    onSuccess: () => {
      notify.success(t('toast.deleteSuccess'));
      close();
    },
    onError: () => notify.error(t('toast.deleteFailed')),
  };
}
