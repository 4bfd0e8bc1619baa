import { NotAvailablePage } from '../../../frame/NotAvailable';

/** Where to put the next dollar saved. */
export const WhereToPutYourMoneyScreen = () => <NotAvailablePage titleKey="nav.whereToPutYourMoney" />;
