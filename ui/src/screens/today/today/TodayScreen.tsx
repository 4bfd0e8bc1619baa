import { NotAvailableMonthPage } from '../../../frame/NotAvailable';

/** The home page: the month at a glance. */
export const TodayScreen = () => <NotAvailableMonthPage titleKey="nav.today" />;
