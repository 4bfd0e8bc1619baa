import { useId, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { normaliseError } from '../../../shell/errors';
import { useDeleteDataset, useRenameDataset } from '../../../shell/queries/datasets';
import type { Dataset } from '../../../types';
import {
  Alert,
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from '../../../ui';

/** The backend's limit on a profile's name, in characters (Unicode scalar values). */
export const MAX_PROFILE_NAME = 80;

/** The name check the backend makes, said before the call: a key, or null when it passes. */
export function profileNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return 'datasets.nameRequired';
  if ([...trimmed].length > MAX_PROFILE_NAME) return 'datasets.nameTooLong';
  return null;
}

/** Renames a local profile. Enter saves; Escape or Cancel leaves the name as it was. */
export function RenameProfileDialog({ dataset, onClose }: { dataset: Dataset; onClose: () => void }) {
  const { t } = useTranslation();
  const id = useId();
  const rename = useRenameDataset();
  const [name, setName] = useState(dataset.label);
  const [error, setError] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const problem = profileNameProblem(name);
    if (problem) {
      setError(t(problem));
      return;
    }
    rename.mutate(
      { datasetId: dataset.id, label: name.trim() },
      {
        onSuccess: onClose,
        onError: (raw) => {
          const e = normaliseError(raw);
          const field = typeof raw === 'object' && raw !== null ? (raw as { field?: unknown }).field : undefined;
          setError(e.type === 'validation' && field === 'label' && e.message ? e.message : t('datasets.renameFailed'));
        },
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <form onSubmit={submit} noValidate className="picker__dialog-form">
          <DialogHeader>
            <DialogTitle>{t('datasets.renameProfile')}</DialogTitle>
            <DialogDescription>{t('datasets.renameProfileDescription')}</DialogDescription>
          </DialogHeader>
          <div className="picker__field">
            <Label htmlFor={id}>{t('datasets.profileName')}</Label>
            <Input
              id={id}
              value={name}
              autoFocus
              invalid={Boolean(error)}
              aria-describedby={error ? `${id}-error` : undefined}
              onChange={(e) => {
                setName(e.target.value);
                setError(null);
              }}
            />
            {error && (
              <p id={`${id}-error`} className="picker__error" role="alert">
                {error}
              </p>
            )}
          </div>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={rename.isPending}>
              {t('common.save')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

/**
 * Deletes a local profile once its confirmation word is typed. The open profile cannot be
 * deleted, and nothing can be while the open one is unknown.
 */
export function DeleteProfileDialog({
  dataset,
  activeId,
  onClose,
}: {
  dataset: Dataset;
  /** The open profile's id; undefined when it could not be read. */
  activeId: string | null | undefined;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const id = useId();
  const remove = useDeleteDataset();
  const [typed, setTyped] = useState('');
  const [failed, setFailed] = useState(false);
  const word = t('datasets.deleteConfirmWord');
  const hint =
    activeId === undefined
      ? t('datasets.deleteProfileUnknownHint')
      : activeId === dataset.id
        ? t('datasets.deleteProfileActiveHint')
        : null;
  const ready = hint === null && typed.trim() === word && !remove.isPending;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setFailed(false);
    remove.mutate(
      { dataset_id: dataset.id },
      {
        onSuccess: () => {
          notify.success(t('datasets.profileDeleted'));
          onClose();
        },
        onError: () => setFailed(true),
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent role="alertdialog">
        <form onSubmit={submit} noValidate className="picker__dialog-form">
          <DialogHeader>
            <DialogTitle>{t('datasets.deleteProfile')}</DialogTitle>
            <DialogDescription>{t('datasets.deleteProfileDescription', { name: dataset.label })}</DialogDescription>
          </DialogHeader>
          {hint ? (
            <Alert variant="over">{hint}</Alert>
          ) : (
            <div className="picker__field">
              <Label htmlFor={id}>{t('datasets.deleteTypeToConfirm', { word })}</Label>
              <Input id={id} value={typed} autoFocus autoComplete="off" onChange={(e) => setTyped(e.target.value)} />
            </div>
          )}
          {failed && (
            <p className="picker__error" role="alert">
              {t('datasets.deleteFailed')}
            </p>
          )}
          <DialogFooter>
            <Button type="button" variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" variant="destructive" disabled={!ready}>
              {remove.isPending ? t('datasets.deleting') : t('datasets.deleteProfile')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
