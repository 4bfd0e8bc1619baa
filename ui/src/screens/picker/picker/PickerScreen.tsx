import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { notify } from '../../../notices/notify';
import { useActiveDatasetId, useDatasets, useSelectDataset } from '../../../shell/queries/datasets';
import { Alert, Badge, Button, LogoMark } from '../../../ui';
import { CloudEntry } from './CloudEntry';
import './picker.css';

/**
 * The launch profile picker: every profile of this computer, one click to open it, and the Tavio
 * Cloud entry. Opening runs `select_dataset` and then passes the picker for this run.
 *
 * `from`: "switch" when the profile menu sent the user here.
 */
export function PickerScreen(_props: { from?: 'switch' }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const datasets = useDatasets();
  const active = useActiveDatasetId();
  const select = useSelectDataset();

  const open = (datasetId: string) =>
    select.mutate(
      { dataset_id: datasetId },
      {
        onSuccess: () => void navigate({ to: '/', replace: true }),
        onError: () => notify.error(t('datasets.selectFailed')),
      },
    );

  // The first screen of a launch: the product's mark and the choice, centred in the window.
  return (
    <div className="picker">
      <div className="picker__panel">
        <div className="picker__brand" aria-hidden="true">
          <LogoMark size={40} />
          <span className="picker__wordmark">Tavio</span>
        </div>
        <PageHeader title={t('datasets.title')} subtitle={t('datasets.subtitle')} />
        {datasets.isError && <Alert variant="over">{t('datasets.loadError')}</Alert>}
        <ul className="picker__list" aria-label={t('datasets.title')}>
          {(datasets.data ?? []).map((d) => (
            <li key={d.id}>
              <Button
                variant="outline"
                size="lg"
                className="picker__profile"
                disabled={select.isPending}
                onClick={() => open(d.id)}
              >
                <span className="picker__label" title={d.label}>
                  {d.label}
                </span>
                {active.data === d.id && <Badge>{t('datasets.currentProfileBadge')}</Badge>}
              </Button>
            </li>
          ))}
        </ul>
        <CloudEntry />
      </div>
    </div>
  );
}
