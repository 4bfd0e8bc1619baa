import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The year in summary. */
export const YearSummaryScreen = () => <NotAvailablePage titleKey="nav.yearSummary" />;
