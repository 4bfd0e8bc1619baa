import { NotAvailablePage } from '../../../frame/NotAvailable';

/** Spending trends. */
export const TrendsScreen = () => <NotAvailablePage titleKey="nav.trends" />;
