import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';
import { usePeriod } from '../../frame/period';

/** A screen of one month: its header names the month the address carries. */
function MonthScreen({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  const { label } = usePeriod();
  return <NotAvailableScreen title={t(titleKey)} subtitle={label} />;
}

export const BudgetScreen = () => <MonthScreen titleKey="nav.budget" />;
export const TransactionsScreen = () => <MonthScreen titleKey="nav.transactions" />;
export const IncomeScreen = () => <MonthScreen titleKey="nav.income" />;

export function RecurringScreen() {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t('nav.recurring')} />;
}
