import { NotAvailablePage } from '../../../frame/NotAvailable';

/** Retirement planning. */
export const RetirementScreen = () => <NotAvailablePage titleKey="nav.retirement" />;
