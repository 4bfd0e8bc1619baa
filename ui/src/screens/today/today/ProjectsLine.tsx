import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { useSavingsProjectsSummary } from '../../../shell/queries';
import { useAmountMasks } from '../../../theme/valuesHidden';
import { Card, CardContent, Meter } from '../../../ui';

/** One line for the active savings projects: saved of their targets, and the way to them. */
export function ProjectsLine() {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const summary = useSavingsProjectsSummary();
  const data = summary.data;
  if (!data) return null;
  const amount = (cents: number) => masks.inSentence(formatMoney(cents, language));
  const percent = data.total_target_cents > 0 ? Math.floor((data.total_saved_cents / data.total_target_cents) * 100) : 0;
  return (
    <Card size="sm" className="today-projects">
      <CardContent className="today-projects__line">
        <h2 className="today-projects__title">{t('dashboard.savingsProjects')}</h2>
        {data.active_project_count === 0 ? (
          <>
            <span className="today-dim">{t('projects.emptyTitle')}</span>
            <Link to="/wealth/projects" className="today-link">
              {t('projects.addProject')}
            </Link>
          </>
        ) : (
          <>
            <span className="today-projects__figure">
              {t('projects.savedOfTarget', { saved: amount(data.total_saved_cents), target: amount(data.total_target_cents) })}
            </span>
            <Meter
              className="today-projects__meter"
              value={Math.min(100, percent)}
              label={t('projects.dashboardMeterLabel', { name: t('dashboard.savingsProjects') })}
              valueText={t('projects.dashboardMeterValue', {
                saved: amount(data.total_saved_cents),
                target: amount(data.total_target_cents),
              })}
            />
            <span className="today-dim">{t('projects.percentComplete', { percent })}</span>
            <Link to="/wealth/projects" className="today-link">
              {t('nav.projects')}
            </Link>
          </>
        )}
      </CardContent>
    </Card>
  );
}
