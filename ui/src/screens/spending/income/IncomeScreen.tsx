import { NotAvailableMonthPage } from '../../../frame/NotAvailable';

/** The month's income. */
export const IncomeScreen = () => <NotAvailableMonthPage titleKey="nav.income" />;
