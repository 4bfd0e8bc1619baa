import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The first-run set-up. */
export const OnboardingScreen = () => <NotAvailablePage titleKey="onboarding.welcome" />;
