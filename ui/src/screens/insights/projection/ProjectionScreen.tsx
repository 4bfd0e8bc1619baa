import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The projection. */
export const ProjectionScreen = () => <NotAvailablePage titleKey="nav.projection" />;
