import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useAccounts, useCreateProjectContribution } from '../../../shell/queries';
import type { Project } from '../../../types';
import {
  Button,
  DatePicker,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Field,
  MoneyInput,
  Select,
  SelectContent,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { writeRefusal } from '../../../forms/refusal';
import { AccountOptions, localToday } from './accounts';

const FIELDS = ['account_id', 'amount_cents', 'date'] as const;
type FieldName = (typeof FIELDS)[number];

/** Records money put toward one project, held in one account. Enter saves, Escape cancels. */
export function ContributionDialog({ project, onClose }: { project: Project; onClose: () => void }) {
  const { t } = useTranslation();
  const accounts = useAccounts();
  const create = useCreateProjectContribution();
  const [accountId, setAccountId] = useState('');
  const [amount, setAmount] = useState(0);
  const [date, setDate] = useState(localToday());
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: Partial<Record<FieldName, string>> = {};
    if (accountId === '') found.account_id = t('projects.sourceAccountRequired');
    if (amount <= 0) found.amount_cents = t('validation.amountPositive');
    if (date === '') found.date = t('validation.dateRequired');
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    create.mutate(
      { project_id: project.id, account_id: Number(accountId), amount_cents: amount, date },
      {
        onSuccess: () => {
          notify.success(t('toast.saveSuccess'));
          onClose();
        },
        onError: (raw: unknown) => {
          const refusal = writeRefusal(raw, FIELDS, t('toast.saveFailed'));
          if (refusal.field) setErrors({ [refusal.field]: refusal.message });
          else notify.error(refusal.message);
        },
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <form className="ui-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{t('projects.addContribution')}</DialogTitle>
            <DialogDescription>{t('projects.addContributionDescription')}</DialogDescription>
          </DialogHeader>
          <Field label={t('projects.sourceAccount')} required error={errors.account_id}>
            {({ id, describedBy, invalid }) => (
              <Select value={accountId} onValueChange={setAccountId}>
                <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
                  <SelectValue placeholder={t('projects.sourceAccount')} />
                </SelectTrigger>
                <SelectContent>
                  <AccountOptions accounts={accounts.data ?? []} t={t} />
                </SelectContent>
              </Select>
            )}
          </Field>
          <div className="ui-form__row">
            <Field label={t('common.amount')} required error={errors.amount_cents}>
              {({ id, describedBy, invalid }) => (
                <MoneyInput id={id} value={amount} invalid={invalid} aria-describedby={describedBy} onChange={setAmount} />
              )}
            </Field>
            <Field label={t('common.date')} required error={errors.date}>
              {({ id, describedBy, invalid }) => (
                <DatePicker
                  id={id}
                  value={date}
                  placeholder={t('common.pickADate')}
                  invalid={invalid}
                  aria-labelledby={`${id}-label ${id}`}
                  aria-describedby={describedBy}
                  onChange={setDate}
                />
              )}
            </Field>
          </div>
          <p className="ui-field__hint">{t('projects.noMoneyMovedNote')}</p>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={create.isPending}>
              {t('projects.saveContribution')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
