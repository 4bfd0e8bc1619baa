import { NotAvailableMonthPage } from '../../../frame/NotAvailable';

/** The month's budget. */
export const BudgetScreen = () => <NotAvailableMonthPage titleKey="nav.budget" />;
