import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useAccounts, useCreateIncomeEntry, useUpdateIncomeEntry } from '../../../shell/queries';
import type { IncomeEntry, IncomeSourceWithLastEntry } from '../../../types';
import {
  Button,
  DatePicker,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  MoneyInput,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { Field } from '../shared/Field';
import { writeRefusal } from '../shared/income';

const NO_ACCOUNT = 'none';
const FIELDS = ['source_id', 'amount_cents', 'date', 'account_id'] as const;
type FieldName = (typeof FIELDS)[number];

export interface EntryDialogProps {
  /** The entry to edit; none to record a new one. */
  entry: IncomeEntry | null;
  sources: IncomeSourceWithLastEntry[];
  /** The date a new entry starts with ("YYYY-MM-DD"). */
  defaultDate: string;
  onClose: () => void;
  onDelete?: (entry: IncomeEntry) => void;
}

/** Records or edits one income entry. Enter saves, Escape cancels. */
export function EntryDialog({ entry, sources, defaultDate, onClose, onDelete }: EntryDialogProps) {
  const { t } = useTranslation();
  const accounts = useAccounts();
  const create = useCreateIncomeEntry();
  const update = useUpdateIncomeEntry();
  const [sourceId, setSourceId] = useState(entry ? String(entry.source_id) : sources.length === 1 ? String(sources[0]!.id) : '');
  const [amount, setAmount] = useState(entry?.amount_cents ?? 0);
  const [date, setDate] = useState(entry?.date ?? defaultDate);
  const [accountId, setAccountId] = useState(entry?.account_id != null ? String(entry.account_id) : NO_ACCOUNT);
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});
  const busy = create.isPending || update.isPending;

  const check = (): Partial<Record<FieldName, string>> => {
    const found: Partial<Record<FieldName, string>> = {};
    if (sourceId === '') found.source_id = t('income.sourceRequired');
    if (amount <= 0) found.amount_cents = t('validation.amountPositive');
    if (date === '') found.date = t('validation.dateRequired');
    return found;
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found = check();
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    const fields = {
      source_id: Number(sourceId),
      amount_cents: amount,
      date,
      account_id: accountId === NO_ACCOUNT ? null : Number(accountId),
    };
    const handlers = {
      onSuccess: () => {
        notify.success(t('toast.saveSuccess'));
        onClose();
      },
      onError: (raw: unknown) => {
        const refusal = writeRefusal(raw, FIELDS, t('toast.saveFailed'));
        if (refusal.field) setErrors({ [refusal.field]: refusal.message });
        else notify.error(refusal.message);
      },
    };
    if (entry) update.mutate({ id: entry.id, ...fields }, handlers);
    else create.mutate(fields, handlers);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <form className="spending-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{entry ? t('income.editEntry') : t('income.addIncomeEntry')}</DialogTitle>
            <DialogDescription>
              {entry ? t('income.editEntryDescription') : t('income.addIncomeEntryDescription')}
            </DialogDescription>
          </DialogHeader>
          <Field label={t('common.source')} required error={errors.source_id}>
            {({ id, describedBy, invalid }) => (
              <Select value={sourceId} onValueChange={setSourceId}>
                <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
                  <SelectValue placeholder={t('income.selectSource')} />
                </SelectTrigger>
                <SelectContent>
                  {sources.map((s) => (
                    <SelectItem key={s.id} value={String(s.id)}>
                      {s.name}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            )}
          </Field>
          <div className="spending-form__row">
            <Field label={t('common.amount')} required error={errors.amount_cents}>
              {({ id, describedBy, invalid }) => (
                <MoneyInput
                  id={id}
                  value={amount}
                  autoFocus={entry !== null || sources.length === 1}
                  invalid={invalid}
                  aria-describedby={describedBy}
                  onChange={setAmount}
                />
              )}
            </Field>
            <Field label={t('common.date')} required error={errors.date}>
              {({ id, describedBy, invalid }) => (
                <DatePicker
                  id={id}
                  value={date}
                  invalid={invalid}
                  aria-labelledby={`${id}-label ${id}`}
                  aria-describedby={describedBy}
                  onChange={setDate}
                />
              )}
            </Field>
          </div>
          <Field label={t('income.accountOptional')} hint={t('income.accountLinkHelp')} error={errors.account_id}>
            {({ id, describedBy, invalid }) => (
              <Select value={accountId} onValueChange={setAccountId}>
                <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  <SelectItem value={NO_ACCOUNT}>{t('common.none')}</SelectItem>
                  {(accounts.data ?? []).map((a) => (
                    <SelectItem key={a.id} value={String(a.id)}>
                      {a.name}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            )}
          </Field>
          <DialogFooter>
            {entry && onDelete && (
              <Button variant="ghost" className="spending-form__footer-start" onClick={() => onDelete(entry)}>
                {t('income.deleteEntry')}
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={busy}>
              {t('income.saveEntry')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
