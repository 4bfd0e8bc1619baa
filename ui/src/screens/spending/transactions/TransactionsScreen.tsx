import { NotAvailableMonthPage } from '../../../frame/NotAvailable';

/** The month's transactions. */
export const TransactionsScreen = () => <NotAvailableMonthPage titleKey="nav.transactions" />;
