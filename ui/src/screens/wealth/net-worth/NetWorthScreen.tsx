import { NotAvailablePage } from '../../../frame/NotAvailable';

/** Net worth over time. */
export const NetWorthScreen = () => <NotAvailablePage titleKey="nav.netWorth" />;
