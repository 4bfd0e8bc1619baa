import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';

function Screen({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t(titleKey)} />;
}

export const AccountsScreen = () => <Screen titleKey="nav.accounts" />;
export const ProjectsScreen = () => <Screen titleKey="nav.projects" />;
export const AssetsScreen = () => <Screen titleKey="nav.whatYouOwn" />;
export const NetWorthScreen = () => <Screen titleKey="nav.netWorth" />;
export const WhereToPutYourMoneyScreen = () => <Screen titleKey="nav.whereToPutYourMoney" />;
