import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { usePeriod } from '../../../frame/period';
import { FinancialHealthCard } from './FinancialHealthCard';
import { BudgetCard, CashFlowCard, SpendingBreakdownCard, TopCategoriesCard } from './MonthCards';
import { NetWorthCard } from './NetWorthCard';
import { ProjectsLine } from './ProjectsLine';
import { SetupPrompt } from './SetupPrompt';
import { YearToDateCard } from './YearToDateCard';
import './today.css';

/** The home page: the chosen month at a glance, the next money priority and the year so far. */
export function TodayScreen() {
  const { t } = useTranslation();
  const { year, month } = usePeriod();
  return (
    <div className="screen screen--padded today">
      <PageHeader title={t('nav.today')} />
      <SetupPrompt />
      <div className="today-grid">
        <BudgetCard year={year} month={month} />
        <CashFlowCard year={year} month={month} />
        <NetWorthCard />
      </div>
      <ProjectsLine />
      <div className="today-grid today-grid--wide">
        <TopCategoriesCard year={year} month={month} />
        <SpendingBreakdownCard year={year} month={month} />
        <FinancialHealthCard />
        <YearToDateCard year={year} />
      </div>
    </div>
  );
}
