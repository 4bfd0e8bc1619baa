import { NotAvailablePage } from '../../../frame/NotAvailable';

/** Importing a credit card statement. */
export const ImportScreen = () => <NotAvailablePage titleKey="import.ccStatement" />;
