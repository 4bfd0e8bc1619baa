import { NotAvailablePage } from '../../../frame/NotAvailable';

/** Recurring expenses. */
export const RecurringScreen = () => <NotAvailablePage titleKey="nav.recurring" />;
