import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The signed-in profile. */
export const ProfileScreen = () => <NotAvailablePage titleKey="profile.title" />;
