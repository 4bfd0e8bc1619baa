import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The car module's dashboard. */
export const CarDashboardScreen = () => <NotAvailablePage titleKey="nav.carDashboard" />;
