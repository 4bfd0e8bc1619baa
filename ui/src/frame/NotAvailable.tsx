import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../ui';
import { PageHeader } from './PageHeader';

/** Says plainly that this part of the interface has not been built yet. */
export function NotAvailableNotice() {
  const { t } = useTranslation();
  return <EmptyState className="not-available" title={t('shell.notAvailableTitle')} description={t('shell.notAvailableBody')} />;
}

/** A screen whose content comes later: its page header and the notice, nothing that looks usable. */
export function NotAvailableScreen({ title, subtitle }: { title: ReactNode; subtitle?: ReactNode }) {
  return (
    <div className="screen">
      <PageHeader title={title} subtitle={subtitle} />
      <NotAvailableNotice />
    </div>
  );
}

/** A page whose content comes later, titled by the dictionary key `titleKey`. */
export function NotAvailablePage({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t(titleKey)} />;
}

/** A page of one month whose content comes later; the month navigator above it names the month. */
export function NotAvailableMonthPage({ titleKey }: { titleKey: string }) {
  return <NotAvailablePage titleKey={titleKey} />;
}
