import { useTranslation } from 'react-i18next';
import { NotAvailableScreen } from '../../frame/NotAvailable';

function Screen({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t(titleKey)} />;
}

export const TrendsScreen = () => <Screen titleKey="nav.trends" />;
export const YearSummaryScreen = () => <Screen titleKey="nav.yearSummary" />;
export const ProjectionScreen = () => <Screen titleKey="nav.projection" />;
export const RetirementScreen = () => <Screen titleKey="nav.retirement" />;
