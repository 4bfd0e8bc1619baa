import { NotAvailablePage } from '../../../frame/NotAvailable';

/** What the household owns. */
export const AssetsScreen = () => <NotAvailablePage titleKey="nav.whatYouOwn" />;
