import { Link } from '@tanstack/react-router';
import { useState, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { notify } from '../../../notices/notify';
import { Alert, Button, ConfirmDialog, EmptyState, Skeleton, TableCell } from '../../../ui';
import './screen.css';

/** A record the screen lists, edits and deletes. */
export interface ListedRecord {
  id: number;
  name: string;
}

/** What a screen's list and its rows can ask for. */
export interface RecordActions<T> {
  edit: (record: T) => void;
  remove: (record: T) => void;
}

export interface RecordsScreenProps<T extends ListedRecord> {
  title: string;
  subtitle: string;
  /** The list as the query holds it. */
  records: { data?: T[]; isPending: boolean; isError: boolean };
  addLabel: string;
  viewNetWorthLabel: string;
  emptyTitle: string;
  emptyDescription: string;
  /** The delete confirmation's title and button. */
  deleteLabel: string;
  /** What deleting the record does, said before the user confirms. */
  confirmDelete: (record: T) => string;
  /** The delete write. */
  remove: {
    isPending: boolean;
    mutate: (args: { id: number }, handlers: { onSuccess: () => void; onError: (raw: unknown) => void }) => void;
  };
  /**
   * The wording of a refused delete, shown above the list until dismissed. Without it a refused
   * delete is a failure notice and the confirmation stays open.
   */
  deleteRefusal?: (raw: unknown) => string;
  /** The add and edit form for a record, none to add one. */
  form: (record: T | null, props: { onClose: () => void; onDelete: (record: T) => void }) => ReactNode;
  /** The summary and the table, once there are records. */
  children: (list: T[], actions: RecordActions<T>) => ReactNode;
}

type Open<T> = { kind: 'form'; record: T | null } | { kind: 'delete'; record: T };

/**
 * A wealth screen that lists records with values set by hand: the header with add (and the way to
 * net worth once there is something), the loading, failed and empty states, the list the screen
 * draws, its add and edit form, and the confirmed delete.
 */
export function RecordsScreen<T extends ListedRecord>({
  title,
  subtitle,
  records,
  addLabel,
  viewNetWorthLabel,
  emptyTitle,
  emptyDescription,
  deleteLabel,
  confirmDelete,
  remove,
  deleteRefusal,
  form,
  children,
}: RecordsScreenProps<T>) {
  const { t } = useTranslation();
  const [open, setOpen] = useState<Open<T> | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const close = () => setOpen(null);
  const list = records.data ?? [];
  const add = () => setOpen({ kind: 'form', record: null });
  const askDelete = (record: T) => setOpen({ kind: 'delete', record });

  const deleteRecord = (record: T) => {
    setRefusal(null);
    remove.mutate(
      { id: record.id },
      {
        onSuccess: () => {
          notify.success(t('toast.deleteSuccess'));
          close();
        },
        onError: (raw) => {
          if (deleteRefusal) {
            close();
            setRefusal(deleteRefusal(raw));
          } else {
            notify.error(t('toast.deleteFailed'));
          }
        },
      },
    );
  };

  return (
    <div className="screen screen--padded wealth-screen">
      <PageHeader
        title={title}
        subtitle={subtitle}
        actions={
          <>
            {list.length > 0 && (
              <Button variant="outline" asChild>
                <Link to="/wealth/net-worth">{viewNetWorthLabel}</Link>
              </Button>
            )}
            <Button onClick={add}>{addLabel}</Button>
          </>
        }
      />

      {records.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}
      {refusal && (
        <Alert variant="over" className="wealth-refusal">
          <span>{refusal}</span>
          <Button variant="link" size="sm" onClick={() => setRefusal(null)}>
            {t('accounts.dismiss')}
          </Button>
        </Alert>
      )}

      {records.isPending ? (
        <Skeleton rows={4} />
      ) : list.length === 0 ? (
        !records.isError && (
          <EmptyState title={emptyTitle} description={emptyDescription} action={<Button onClick={add}>{addLabel}</Button>} />
        )
      ) : (
        children(list, { edit: (record) => setOpen({ kind: 'form', record }), remove: askDelete })
      )}

      {open?.kind === 'form' && form(open.record, { onClose: close, onDelete: askDelete })}
      <ConfirmDialog
        open={open?.kind === 'delete'}
        title={deleteLabel}
        description={open?.kind === 'delete' ? `${confirmDelete(open.record)} ${t('accounts.cannotBeUndone')}` : ''}
        confirmLabel={deleteLabel}
        busy={remove.isPending}
        onConfirm={() => open?.kind === 'delete' && deleteRecord(open.record)}
        onCancel={close}
      />
    </div>
  );
}

export interface RowActionsProps {
  /** The visible text of the edit button. */
  editText: string;
  /** The buttons' names for assistive technology ("Edit Everyday"). */
  editLabel: string;
  deleteLabel: string;
  onEdit: () => void;
  onDelete: () => void;
}

/** The cell of edit and delete buttons that ends a row; a click on them does not open the row. */
export function RowActionsCell({ editText, editLabel, deleteLabel, onEdit, onDelete }: RowActionsProps) {
  const { t } = useTranslation();
  const only = (then: () => void) => (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    then();
  };
  return (
    <TableCell className="wealth-actions">
      <Button variant="ghost" size="sm" aria-label={editLabel} onClick={only(onEdit)}>
        {editText}
      </Button>
      <Button variant="ghost" size="sm" aria-label={deleteLabel} onClick={only(onDelete)}>
        {t('common.delete')}
      </Button>
    </TableCell>
  );
}
