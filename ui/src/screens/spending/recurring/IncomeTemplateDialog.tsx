import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import {
  useAccounts,
  useCreateRecurringIncomeTemplate,
  useUpdateRecurringIncomeTemplate,
} from '../../../shell/queries';
import type { IncomeSourceWithLastEntry, RecurringIncomeTemplate } from '../../../types';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  MoneyInput,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Switch,
} from '../../../ui';
import { Field } from '../shared/Field';
import { writeRefusal } from '../shared/income';

const NO_ACCOUNT = 'none';
const FIELDS = ['source_id', 'amount_cents', 'day_of_month', 'account_id'] as const;
type FieldName = (typeof FIELDS)[number];

export interface IncomeTemplateDialogProps {
  /** The template to edit; none to add one. */
  template: RecurringIncomeTemplate | null;
  sources: IncomeSourceWithLastEntry[];
  onClose: () => void;
  onDelete?: (template: RecurringIncomeTemplate) => void;
}

/** Adds or edits a recurring income. Enter saves, Escape cancels. */
export function IncomeTemplateDialog({ template, sources, onClose, onDelete }: IncomeTemplateDialogProps) {
  const { t } = useTranslation();
  const accounts = useAccounts();
  const create = useCreateRecurringIncomeTemplate();
  const update = useUpdateRecurringIncomeTemplate();
  const [sourceId, setSourceId] = useState(
    template ? String(template.source_id) : sources.length === 1 ? String(sources[0]!.id) : '',
  );
  const [amount, setAmount] = useState(template?.amount_cents ?? 0);
  const [day, setDay] = useState(String(template?.day_of_month ?? 1));
  const [accountId, setAccountId] = useState(template?.account_id != null ? String(template.account_id) : NO_ACCOUNT);
  const [active, setActive] = useState(template?.is_active ?? true);
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});
  const busy = create.isPending || update.isPending;

  const check = (): Partial<Record<FieldName, string>> => {
    const found: Partial<Record<FieldName, string>> = {};
    if (sourceId === '') found.source_id = t('income.sourceRequired');
    if (amount <= 0) found.amount_cents = t('validation.amountPositive');
    const trimmed = day.trim();
    if (trimmed === '') found.day_of_month = t('recurring.dayRequired');
    else if (!/^\d+$/.test(trimmed) || Number(trimmed) < 1 || Number(trimmed) > 31) found.day_of_month = t('recurring.dayRange');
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
      day_of_month: Number(day.trim()),
      account_id: accountId === NO_ACCOUNT ? null : Number(accountId),
    };
    const handlers = {
      onSuccess: () => {
        notify.success(t('recurring.incomeSaved'));
        onClose();
      },
      onError: (raw: unknown) => {
        const refusal = writeRefusal(raw, FIELDS, t('recurring.incomeSaveFailed'));
        if (refusal.field) setErrors({ [refusal.field]: refusal.message });
        else notify.error(refusal.message);
      },
    };
    if (template) update.mutate({ id: template.id, ...fields, is_active: active }, handlers);
    else create.mutate(fields, handlers);
  };

  const title = template ? t('recurring.editIncome') : t('recurring.addIncome');
  const description = template ? t('recurring.editIncomeDescription') : t('recurring.addIncomeDescription');

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        {sources.length === 0 ? (
          <div className="spending-form">
            <DialogHeader>
              <DialogTitle>{title}</DialogTitle>
              <DialogDescription>{t('recurring.incomeNeedsSource')}</DialogDescription>
            </DialogHeader>
            <DialogFooter showCloseButton closeLabel={t('common.back')} />
          </div>
        ) : (
          <form className="spending-form" onSubmit={submit} noValidate>
            <DialogHeader>
              <DialogTitle>{title}</DialogTitle>
              <DialogDescription>{description}</DialogDescription>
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
                    autoFocus={template !== null || sources.length === 1}
                    invalid={invalid}
                    aria-describedby={describedBy}
                    onChange={setAmount}
                  />
                )}
              </Field>
              <Field label={t('recurring.dayOfMonth')} required hint={t('recurring.dayHint')} error={errors.day_of_month}>
                {({ id, describedBy, invalid }) => (
                  <Input
                    id={id}
                    inputMode="numeric"
                    value={day}
                    invalid={invalid}
                    aria-describedby={describedBy}
                    onChange={(e) => setDay(e.target.value)}
                  />
                )}
              </Field>
            </div>
            <Field label={t('income.accountOptional')} hint={t('recurring.incomeAccountHelp')} error={errors.account_id}>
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
            {template && (
              <div className="spending-form__switch">
                <Label htmlFor="recurring-income-active">{t('recurring.incomeActiveLabel')}</Label>
                <Switch id="recurring-income-active" checked={active} onCheckedChange={setActive} />
              </div>
            )}
            <DialogFooter>
              {template && onDelete && (
                <Button variant="ghost" className="spending-form__footer-start" onClick={() => onDelete(template)}>
                  {t('recurring.deleteTemplate')}
                </Button>
              )}
              <Button variant="outline" onClick={onClose}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" disabled={busy}>
                {t('recurring.saveTemplate')}
              </Button>
            </DialogFooter>
          </form>
        )}
      </DialogContent>
    </Dialog>
  );
}
