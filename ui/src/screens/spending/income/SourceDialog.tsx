import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateIncomeSource, useUpdateIncomeSource } from '../../../shell/queries';
import { notify } from '../../../notices/notify';
import type { IncomeSourceWithLastEntry, IncomeType } from '../../../types';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { Field } from '../shared/Field';
import { INCOME_TYPES, incomeTypeLabel, writeRefusal } from '../shared/income';

export interface SourceDialogProps {
  /** The source to edit; none to add one. */
  source: IncomeSourceWithLastEntry | null;
  onClose: () => void;
  /** Offered while editing: asks to delete the source. */
  onDelete?: (source: IncomeSourceWithLastEntry) => void;
}

/** Adds or edits an income source: a name and a kind. Enter saves, Escape cancels. */
export function SourceDialog({ source, onClose, onDelete }: SourceDialogProps) {
  const { t } = useTranslation();
  const create = useCreateIncomeSource();
  const update = useUpdateIncomeSource();
  const [name, setName] = useState(source?.name ?? '');
  const [type, setType] = useState<IncomeType>(source?.income_type ?? 'employment');
  const [errors, setErrors] = useState<{ name?: string; income_type?: string }>({});
  const busy = create.isPending || update.isPending;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() === '') {
      setErrors({ name: t('income.sourceNameRequired') });
      return;
    }
    setErrors({});
    const handlers = {
      onSuccess: () => {
        notify.success(t('toast.saveSuccess'));
        onClose();
      },
      onError: (raw: unknown) => {
        const refusal = writeRefusal(raw, ['name', 'income_type'], t('toast.saveFailed'));
        if (refusal.field) setErrors({ [refusal.field]: refusal.message });
        else notify.error(refusal.message);
      },
    };
    if (source) update.mutate({ id: source.id, name, income_type: type }, handlers);
    else create.mutate({ name, income_type: type }, handlers);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <form className="spending-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{source ? t('income.editSource') : t('income.addIncomeSource')}</DialogTitle>
            <DialogDescription>
              {source ? t('income.editSourceDescription') : t('income.addIncomeSourceDescription')}
            </DialogDescription>
          </DialogHeader>
          <Field label={t('common.name')} required error={errors.name}>
            {({ id, describedBy, invalid }) => (
              <Input
                id={id}
                value={name}
                autoFocus
                placeholder={t('income.sourceNamePlaceholder')}
                invalid={invalid}
                aria-describedby={describedBy}
                onChange={(e) => setName(e.target.value)}
              />
            )}
          </Field>
          <Field label={t('common.type')} required error={errors.income_type}>
            {({ id, describedBy, invalid }) => (
              <Select value={type} onValueChange={(v) => setType(v as IncomeType)}>
                <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {INCOME_TYPES.map((kind) => (
                    <SelectItem key={kind} value={kind}>
                      {incomeTypeLabel(t, kind)}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            )}
          </Field>
          <DialogFooter>
            {source && onDelete && (
              <Button variant="ghost" className="spending-form__footer-start" onClick={() => onDelete(source)}>
                {t('income.deleteSource')}
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={busy}>
              {t('income.saveSource')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
