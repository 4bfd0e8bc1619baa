import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useSetEmergencyFundTarget } from '../../../shell/queries';
import { useAmountMasks } from '../../../theme/valuesHidden';
import type { EmergencyFundSummary, FinancialHealthDetail } from '../../../types';
import { Badge, Button, Card, CardContent, CardHeader, CardTitle, Input, Meter } from '../../../ui';
import { TARGET_MAX, TARGET_MIN, monthsText, parseTarget } from './display';

const STATUS_LOOK = { funded: 'good', approaching: 'caution', underfunded: 'over' } as const;

/** How many months of spending the chequing and savings accounts cover, against the target. */
export function CushionPanel({ detail, fund }: { detail: FinancialHealthDetail; fund: EmergencyFundSummary }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const target = fund.target_months;
  const months = monthsText(t, fund.coverage_months, language);
  const figures = detail.figures;

  return (
    <Card data-testid="cushion-panel">
      <CardHeader>
        <CardTitle>{t('financialHealth.panel.cushion.title')}</CardTitle>
      </CardHeader>
      <CardContent className="where__panel">
        <div className="where__figure-row">
          <div>
            <div className="where__figure">{months}</div>
            <div className="where__note">{t('financialHealth.panel.cushion.coveredCaption', { target })}</div>
          </div>
          <Badge variant={STATUS_LOOK[fund.status]}>{t(`financialHealth.panel.cushion.status.${fund.status}`)}</Badge>
        </div>
        <div className="where__meter-row">
          <Meter
            className="where__meter"
            value={Math.min(fund.progress_ratio * 100, 100)}
            label={t('financialHealth.panel.cushion.meterLabel')}
            valueText={t('financialHealth.panel.cushion.meterValue', { months, target })}
          />
          <TargetEditor target={target} />
        </div>
        <p className="where__note">
          {t('financialHealth.panel.cushion.sourceLine', {
            liquid: masks.inSentence(formatMoney(figures.liquid_savings_cents, language)),
            expenses: masks.inSentence(formatMoney(figures.avg_monthly_expenses_cents, language)),
          })}
        </p>
        <p className="where__note">{t('financialHealth.panel.cushion.trailingNote', {
            months: figures.expense_month_count,
            count: figures.expense_month_count,
          })}</p>
        <p className="where__note">{t('financialHealth.panel.cushion.savingsOnlyNote')}</p>
      </CardContent>
    </Card>
  );
}

/** The target in months: pressed, it becomes a field; Enter saves, Escape cancels. */
function TargetEditor({ target }: { target: number }) {
  const { t } = useTranslation();
  const save = useSetEmergencyFundTarget();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(String(target));
  const [error, setError] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const opener = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (editing) field.current?.select();
  }, [editing]);

  const close = () => {
    setEditing(false);
    setError(false);
    setText(String(target));
    requestAnimationFrame(() => opener.current?.focus());
  };
  const submit = () => {
    const months = parseTarget(text);
    if (months === null) return setError(true);
    if (months === target) return close();
    save.mutate(
      { months },
      {
        onSuccess: () => {
          notify.success(t('financialHealth.toast.targetUpdated'));
          close();
        },
        onError: () => notify.error(t('toast.saveFailed')),
      },
    );
  };

  if (!editing) {
    return (
      <div className="where-target">
        <span className="where-target__label">{t('financialHealth.panel.cushion.targetLabel')}</span>
        <Button
          ref={opener}
          variant="outline"
          size="sm"
          aria-label={`${t('financialHealth.panel.emergencyFund.targetEditLabel')}: ${t('financialHealth.panel.cushion.targetValue', { target })}`}
          onClick={() => {
            setText(String(target));
            setEditing(true);
          }}
        >
          {t('financialHealth.panel.cushion.targetValue', { target })}
        </Button>
      </div>
    );
  }

  return (
    <div className="where-target">
      <label className="where-target__label" htmlFor="where-target-field">
        {t('financialHealth.panel.emergencyFund.targetEditLabel')}
      </label>
      <Input
        ref={field}
        id="where-target-field"
        type="number"
        min={TARGET_MIN}
        max={TARGET_MAX}
        step={1}
        autoFocus
        className="where-target__field"
        value={text}
        invalid={error}
        aria-describedby={error ? 'where-target-error' : undefined}
        disabled={save.isPending}
        onChange={(event) => {
          setText(event.target.value);
          setError(false);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            submit();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            close();
          }
        }}
      />
      {error && (
        <p id="where-target-error" role="alert" className="where-target__error">
          {t('financialHealth.validation.targetMonths')}
        </p>
      )}
    </div>
  );
}
