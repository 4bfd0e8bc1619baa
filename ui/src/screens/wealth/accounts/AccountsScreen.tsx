import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The accounts. */
export const AccountsScreen = () => <NotAvailablePage titleKey="nav.accounts" />;
