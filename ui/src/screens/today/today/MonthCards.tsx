// The month's cards: the budget left, the cash flow, the categories that spent
// most and where the money went.

import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatMonthDay } from '../../../lib/format';
import {
  useBudgetSummary,
  useIncomeTotal,
  useLatestExpense,
  useSpendingBreakdown,
  useTopBudgetCategories,
} from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { DashboardBudgetCategory } from '../../../types';
import {
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  ChartDot,
  chartColourAt,
  Meter,
  MoneyText,
  ShareBar,
  Skeleton,
  SubStat,
} from '../../../ui';
import { cx } from '../../../ui/cx';
import { CardError } from './CardError';

interface MonthProps {
  year: number;
  month: number;
}

/** The class that stacks a pair of figures when either is longer than half a card holds. */
const stacked = (...figures: string[]) => (figures.some((f) => f.length > 15) ? 'today-pair--stacked' : undefined);

const percentOf = (part: number, whole: number) => (whole > 0 ? Math.round((part / whole) * 100) : 0);

export function BudgetCard({ year, month }: MonthProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const summary = useBudgetSummary(year, month);
  const data = summary.data;
  // Past the targets, the card says so and shows by how much, instead of a negative amount left.
  const over = data !== undefined && data.total_target_cents > 0 && data.remaining_cents < 0;
  return (
    <Card className="today-card">
      <CardHeader>
        <CardTitle>{over ? t('budget.overBudgetLabel') : t('dashboard.budgetRemaining')}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">
        {summary.isError ? (
          <CardError onRetry={() => void summary.refetch()} />
        ) : !data ? (
          <Skeleton rows={3} />
        ) : data.total_target_cents <= 0 ? (
          <>
            <p className="today-text">{t('dashboard.noBudget')}</p>
            <div>
              <Button variant="outline" size="sm" asChild>
                <Link to="/spending/budget">{t('dashboard.goToBudget')}</Link>
              </Button>
            </div>
          </>
        ) : (
          <>
            <MoneyText cents={Math.abs(data.remaining_cents)} className="today-figure" {...maskProps} />
            <Meter
              value={percentOf(data.total_spent_cents, data.total_target_cents)}
              label={t('dashboard.budgetMeterLabel')}
              valueText={t('dashboard.budgetMeterValue', {
                spent: masks.inSentence(formatMoney(data.total_spent_cents, language)),
                target: masks.inSentence(formatMoney(data.total_target_cents, language)),
              })}
            />
            <p className="today-note">
              {data.remaining_cents >= 0
                ? t('dashboard.percentLeft', { percent: percentOf(data.remaining_cents, data.total_target_cents) })
                : t('dashboard.percentOver', { percent: percentOf(-data.remaining_cents, data.total_target_cents) })}
            </p>
          </>
        )}
      </CardContent>
    </Card>
  );
}

export function CashFlowCard({ year, month }: MonthProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const income = useIncomeTotal(year, month);
  const summary = useBudgetSummary(year, month);
  const moneyIn = income.data?.total_cents;
  const moneyOut = summary.data?.total_spent_cents;
  return (
    <Card className="today-card">
      <CardHeader>
        <CardTitle>{t('dashboard.cashFlow')}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">
        {income.isError || summary.isError ? (
          <CardError
            onRetry={() => {
              void income.refetch();
              void summary.refetch();
            }}
          />
        ) : moneyIn == null || moneyOut == null ? (
          <Skeleton rows={3} />
        ) : (
          <>
            {/* Figures too long to stand side by side (twelve digits) stand one above the other. */}
            <div className={cx('today-pair', stacked(formatMoney(moneyIn, language), formatMoney(moneyOut, language)))}>
              <SubStat label={t('dashboard.moneyIn')} value={formatMoney(moneyIn, language)} {...maskProps} />
              <SubStat label={t('dashboard.moneyOut')} value={formatMoney(moneyOut, language)} {...maskProps} />
            </div>
            {moneyIn > 0 ? (
              <>
                <Meter
                  value={percentOf(moneyOut, moneyIn)}
                  label={t('dashboard.cashFlowMeterLabel')}
                  valueText={t('dashboard.cashFlowSpentOfIncome', { percent: percentOf(moneyOut, moneyIn) })}
                />
                <p className={moneyIn - moneyOut >= 0 ? 'today-text today-good' : 'today-text today-over'}>
                  {moneyIn - moneyOut >= 0
                    ? t('dashboard.cashFlowLeftOver', { amount: masks.inSentence(formatMoney(moneyIn - moneyOut, language)) })
                    : t('dashboard.cashFlowShortfall', { amount: masks.inSentence(formatMoney(moneyOut - moneyIn, language)) })}
                </p>
                <p className="today-note">
                  {t('dashboard.cashFlowSpentOfIncome', { percent: percentOf(moneyOut, moneyIn) })} ·{' '}
                  {t('dashboard.cashFlowNetCaption')}
                </p>
              </>
            ) : (
              <>
                <p className="today-text">{t('dashboard.noIncomeThisMonth')}</p>
                <div>
                  <Button variant="outline" size="sm" asChild>
                    <Link to="/spending/income">{t('dashboard.recordIncome')}</Link>
                  </Button>
                </div>
              </>
            )}
          </>
        )}
      </CardContent>
    </Card>
  );
}

function categoryLine(t: (k: string, v?: Record<string, unknown>) => string, c: DashboardBudgetCategory, amount: (cents: number) => string) {
  const left = c.target_cents - c.spent_cents;
  if (left > 0) return { text: t('dashboard.categoryLeft', { amount: amount(left) }), label: t('dashboard.categoryRowUnder', { name: c.name, amount: amount(left) }), over: false };
  if (left === 0) return { text: t('dashboard.categoryFullySpent'), label: t('dashboard.categoryRowFullySpent', { name: c.name }), over: false };
  return { text: t('dashboard.categoryOverBy', { amount: amount(-left) }), label: t('dashboard.categoryRowOver', { name: c.name, amount: amount(-left) }), over: true };
}

export function TopCategoriesCard({ year, month }: MonthProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const top = useTopBudgetCategories(year, month);
  const rows = (top.data ?? []).filter((c) => c.spent_cents > 0);
  const amount = (cents: number) => masks.inSentence(formatMoney(cents, language));
  return (
    <Card className="today-card">
      <CardHeader>
        <CardTitle>{t('dashboard.topCategories')}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">
        {top.isError ? (
          <CardError onRetry={() => void top.refetch()} />
        ) : top.isPending ? (
          <Skeleton rows={5} />
        ) : rows.length === 0 ? (
          <p className="today-text">{t('dashboard.noExpenses')}</p>
        ) : (
          <ul className="today-list">
            {rows.map((c) => {
              const line = categoryLine(t, c, amount);
              return (
                <li key={c.id} className="today-category" aria-label={line.label}>
                  <div className="today-list__row" aria-hidden="true">
                    <span className="today-list__name">{c.name}</span>
                    <span className={line.over ? 'today-over' : 'today-dim'}>{line.text}</span>
                  </div>
                  <div aria-hidden="true" className={line.over ? 'today-meter is-over' : 'today-meter'}>
                    <div className="ui-meter">
                      <div className="ui-meter__fill" style={{ width: `${Math.min(100, Math.max(0, c.percentage))}%` }} />
                    </div>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
        <div>
          <Link to="/spending/budget" className="today-link">
            {t('dashboard.goToBudget')}
          </Link>
        </div>
      </CardContent>
    </Card>
  );
}

const SHOWN_CATEGORIES = 6;

export function SpendingBreakdownCard({ year, month }: MonthProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const breakdown = useSpendingBreakdown(year, month);
  const latest = useLatestExpense();
  const rows = breakdown.data ?? [];
  const shown = rows.slice(0, SHOWN_CATEGORIES).map((r, i) => ({ key: String(r.category_id), name: r.category_name, cents: r.spent_cents, colour: chartColourAt(i) }));
  const rest = rows.slice(SHOWN_CATEGORIES).reduce((sum, r) => sum + r.spent_cents, 0);
  if (rest > 0) shown.push({ key: 'rest', name: t('insights.everythingElse'), cents: rest, colour: 8 });

  return (
    <Card className="today-card">
      <CardHeader>
        <CardTitle>{t('dashboard.spendingBreakdown')}</CardTitle>
      </CardHeader>
      <CardContent className="today-card__body">
        {breakdown.isError || latest.isError ? (
          <CardError
            onRetry={() => {
              void breakdown.refetch();
              void latest.refetch();
            }}
          />
        ) : breakdown.isPending || latest.isPending ? (
          <Skeleton rows={4} />
        ) : latest.data == null ? (
          <>
            <p className="today-text">{t('dashboard.noExpensesYet')}</p>
            <div>
              <Button variant="outline" size="sm" asChild>
                <Link to="/import">{t('dashboard.importStatement')}</Link>
              </Button>
            </div>
          </>
        ) : (
          <>
            {shown.length === 0 ? (
              <p className="today-text">{t('dashboard.noExpenses')}</p>
            ) : (
              <>
                <ShareBar segments={shown.map((s) => ({ key: s.key, value: s.cents, colour: s.colour }))} />
                <ul className="today-list">
                  {shown.map((s) => (
                    <li key={s.key} className="today-list__row">
                      <span className="today-list__name">
                        <ChartDot colour={s.colour} />
                        {s.name}
                      </span>
                      <MoneyText cents={s.cents} {...maskProps} />
                    </li>
                  ))}
                </ul>
              </>
            )}
            <p className="today-note">
              {t('dashboard.lastExpense', { merchant: latest.data.merchant, date: formatMonthDay(latest.data.date, language) })}
            </p>
          </>
        )}
      </CardContent>
    </Card>
  );
}
