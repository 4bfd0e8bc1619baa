import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatMonthYear } from '../../../lib/format';
import { normaliseError } from '../../../shell/errors';
import { notify } from '../../../notices/notify';
import {
  useAccounts,
  useClearSuggestedAllocationSkip,
  useConfirmProjectAllocations,
  useFinancialHealthSummary,
  useSkipSuggestedAllocation,
  useSuggestedAllocation,
} from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { SuggestedAllocationResponse } from '../../../types';
import {
  Button,
  Card,
  CardContent,
  CardDescription,
  CardHeader,
  CardTitle,
  Label,
  MoneyInput,
  stopAtRefusal,
  MoneyText,
  Select,
  SelectContent,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { AccountOptions, localToday } from './accounts';

const monthLabel = (month: string, language: string) => formatMonthYear(`${month}-01`, language);

/** The month's suggested split of the surplus, or how the month was settled. */
export function SuggestionPanel() {
  const suggestion = useSuggestedAllocation();
  const [reopened, setReopened] = useState<string | null>(null);
  const data = suggestion.data;
  if (!data) return null;
  if (data.settlement && reopened !== data.current_month) {
    return <SettledCard data={data} onReopen={() => setReopened(data.current_month)} />;
  }
  if (data.suggestions.length === 0) return null;
  // A new key per load starts the inputs again from the suggested amounts.
  return <SplitPanel key={JSON.stringify(data.suggestions)} data={data} onSettled={() => setReopened(null)} />;
}

function SettledCard({ data, onReopen }: { data: SuggestedAllocationResponse; onReopen: () => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const clearSkip = useClearSuggestedAllocationSkip();
  const settlement = data.settlement!;
  const month = monthLabel(settlement.settled_month, language);
  const next = t('projects.suggestionSettledNext', { month: formatMonthYear(data.next_suggestion_date, language) });
  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));

  const reopen = () => {
    if (settlement.settled_by === 'skip') clearSkip.mutate(undefined, { onSuccess: onReopen });
    else onReopen();
  };

  return (
    <Card size="sm" role="region" className="projects__settled" aria-labelledby="projects-settled-title">
      <CardHeader>
        <CardTitle id="projects-settled-title">
          {settlement.settled_by === 'confirm'
            ? t('projects.suggestionSettledConfirmedTitle', { month })
            : t('projects.suggestionSettledSkippedTitle', { month })}
        </CardTitle>
      </CardHeader>
      <CardContent className="projects__settled-body">
        {settlement.settled_by === 'confirm' ? (
          <>
            <p>
              {t('projects.suggestionSettledConfirmedBody', { amount: money(settlement.confirmed_total_cents), month })}
            </p>
            <p>
              {data.remaining_surplus_cents > 0
                ? t('projects.suggestionSettledRemainder', { amount: money(data.remaining_surplus_cents) })
                : t('projects.suggestionSettledFullyAllocated')}
            </p>
            <p className="projects__muted">
              {data.suggestions.length > 0 ? t('projects.suggestionSettledNewGoals') : next}
            </p>
          </>
        ) : (
          <>
            <p>{t('projects.suggestionSettledSkippedBody', { month })}</p>
            <p className="projects__muted">{next}</p>
          </>
        )}
        <div>
          <Button variant="outline" size="sm" disabled={clearSkip.isPending} onClick={reopen}>
            {t('projects.suggestionSettledShow')}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}

function SplitPanel({ data, onSettled }: { data: SuggestedAllocationResponse; onSettled: () => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const accounts = useAccounts();
  const summary = useFinancialHealthSummary();
  const confirm = useConfirmProjectAllocations();
  const skip = useSkipSuggestedAllocation();
  const [amounts, setAmounts] = useState<Record<number, number>>(() =>
    Object.fromEntries(data.suggestions.map((s) => [s.project_id, s.suggested_cents])),
  );
  const [accountId, setAccountId] = useState('');
  const [failure, setFailure] = useState<string | null>(null);

  const surplus = summary.data?.savings?.avg_monthly_surplus_cents ?? 0;
  const total = data.suggestions.reduce((sum, s) => sum + (amounts[s.project_id] ?? 0), 0);
  const over = total - surplus;
  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));
  const month = monthLabel(data.current_month, language);

  const submit = () => {
    if (accountId === '') return;
    setFailure(null);
    const date = localToday();
    confirm.mutate(
      {
        allocations: data.suggestions.map((s) => ({
          project_id: s.project_id,
          account_id: Number(accountId),
          amount_cents: amounts[s.project_id] ?? 0,
          date,
        })),
      },
      {
        onSuccess: (created) => {
          notify.success(t('projects.suggestionConfirmed'), { description: String(created.length) });
          onSettled();
        },
        onError: (raw) => setFailure(normaliseError(raw).message || t('projects.suggestionConfirmFailed')),
      },
    );
  };

  const skipMonth = () =>
    skip.mutate(undefined, {
      onSuccess: (skipped) => {
        notify.success(t('projects.suggestionSkipped'), { description: monthLabel(skipped, language) });
        onSettled();
      },
      onError: () => notify.error(t('toast.genericError')),
    });

  return (
    <Card size="sm" role="region" className="projects__split" aria-labelledby="projects-split-title">
      <CardHeader>
        <CardTitle id="projects-split-title">{t('projects.suggestionTitle')}</CardTitle>
        <CardDescription>{t('projects.suggestionIntro')}</CardDescription>
      </CardHeader>
      <CardContent className="projects__split-body">
        <p className="projects__surplus">
          <span>{t('projects.suggestionSurplus', { month })}</span> <MoneyText cents={surplus} {...maskProps} />
        </p>
        <ul className="projects__split-rows">
          {data.suggestions.map((s) => {
            const value = amounts[s.project_id] ?? 0;
            const inputId = `split-${s.project_id}`;
            return (
              <li key={s.project_id} className="projects__split-row">
                <Label htmlFor={inputId}>{s.project_name}</Label>
                <MoneyInput
                  id={inputId}
                  aria-label={t('projects.suggestionAmountLabel', { name: s.project_name })}
                  value={value}
                  onChange={(cents) => setAmounts((prev) => ({ ...prev, [s.project_id]: cents }))}
                />
                <span className="projects__muted">
                  {s.months_to_target != null ? t('projects.suggestionMonthsToTarget', { months: s.months_to_target }) : ''}
                </span>
                {value > s.remaining_cents && (
                  <p className="ui-field__error" role="alert">
                    {t('projects.suggestionExceedsRemaining', { name: s.project_name })}
                  </p>
                )}
              </li>
            );
          })}
        </ul>
        <p className="projects__total">
          <span>{t('projects.suggestionTotal')}</span> <MoneyText cents={total} {...maskProps} />
        </p>
        {over > 0 ? (
          <p className="ui-field__error" role="alert">
            {t('projects.suggestionOverBy', { amount: money(over) })}
          </p>
        ) : over < 0 ? (
          <p className="projects__muted">{t('projects.suggestionRemainder', { amount: money(-over) })}</p>
        ) : null}
        <div className="ui-field projects__split-account">
          <Label htmlFor="split-account" required>
            {t('projects.sourceAccount')}
          </Label>
          <Select
            value={accountId}
            onValueChange={setAccountId}
          >
            <SelectTrigger id="split-account" aria-describedby="split-account-hint">
              <SelectValue placeholder={t('projects.sourceAccount')} />
            </SelectTrigger>
            <SelectContent>
              <AccountOptions accounts={accounts.data ?? []} t={t} />
            </SelectContent>
          </Select>
          {accountId === '' && (
            <p id="split-account-hint" className="ui-field__hint">
              {t('projects.suggestionAccountRequired')}
            </p>
          )}
        </div>
        {failure && (
          <p className="ui-field__error" role="alert">
            {failure}
          </p>
        )}
        <p className="projects__muted">{t('projects.noMoneyMovedNote')}</p>
        <div className="projects__split-actions">
          <Button variant="outline" disabled={skip.isPending} onClick={skipMonth}>
            {t('projects.suggestionSkip')}
          </Button>
          <Button
            disabled={over > 0 || accountId === '' || confirm.isPending}
            onClick={(event) => {
              // A refused amount is not the one held: it is mended before anything is recorded.
              if (!stopAtRefusal(event.currentTarget.closest('.projects__split') ?? document)) submit();
            }}
          >
            {t('projects.suggestionConfirm')}
          </Button>
        </div>
        <p className="projects__muted">{t('projects.suggestionCadenceNote')}</p>
      </CardContent>
    </Card>
  );
}
