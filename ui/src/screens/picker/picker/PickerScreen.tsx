import { useState } from 'react';
import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { notify } from '../../../notices/notify';
import { useActiveDatasetId, useCreateDataset, useDatasets, useSelectDataset } from '../../../shell/queries/datasets';
import type { Dataset } from '../../../types';
import {
  Alert,
  Badge,
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  LogoMark,
} from '../../../ui';
import { CloudEntry } from './CloudEntry';
import { DeleteProfileDialog, RenameProfileDialog } from './ProfileDialogs';
import './picker.css';

type Editing = { kind: 'rename' | 'delete'; dataset: Dataset } | null;

/**
 * The profile picker: every profile of this computer, one click to open it, a new local profile,
 * renaming and deleting local profiles, and the Tavio Cloud entry. Opening runs `select_dataset`
 * and then passes the picker for this run.
 *
 * `from`: "switch" when the profile menu sent the user here; the picker then also offers the way
 * back to the frame without changing anything.
 */
export function PickerScreen({ from }: { from?: 'switch' }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const datasets = useDatasets();
  const active = useActiveDatasetId();
  const select = useSelectDataset();
  const create = useCreateDataset();
  const [editing, setEditing] = useState<Editing>(null);

  const open = (datasetId: string) =>
    select.mutate(
      { dataset_id: datasetId },
      {
        onSuccess: () => void navigate({ to: '/', replace: true }),
        onError: () => notify.error(t('datasets.selectFailed')),
      },
    );
  const addProfile = () => create.mutate(undefined, { onError: () => notify.error(t('datasets.createFailed')) });
  // While the open profile is unknown, nothing may be deleted.
  const activeId = active.isError ? undefined : active.data;

  // The first screen of a launch: the product's mark and the choice, centred in the window.
  return (
    <div className="picker">
      <div className="picker__panel">
        <div className="picker__brand" aria-hidden="true">
          <LogoMark size={40} />
          <span className="picker__wordmark">Tavio</span>
        </div>
        <p className="picker__lead">{t('datasets.titleLead')}</p>
        <PageHeader title={t('datasets.title')} subtitle={t('datasets.subtitle')} />
        {datasets.isError && <Alert variant="over">{t('datasets.loadError')}</Alert>}
        <section className="picker__local" aria-labelledby="picker-local">
          <h2 id="picker-local" className="picker__section-title">
            {t('datasets.workingLocally')}
          </h2>
          <p className="picker__section-note">{t('datasets.workingLocallyDescription')}</p>
          <ul className="picker__list" aria-label={t('datasets.title')}>
            {(datasets.data ?? []).map((d) => (
              <li key={d.id} className="picker__item">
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
                {d.kind === 'local' ? (
                  <ProfileActions
                    dataset={d}
                    onRename={() => setEditing({ kind: 'rename', dataset: d })}
                    onDelete={() => setEditing({ kind: 'delete', dataset: d })}
                  />
                ) : (
                  // A Tavio Cloud profile is named by its account and kept: no actions, same width.
                  <span className="picker__actions-spacer" aria-hidden="true" />
                )}
              </li>
            ))}
          </ul>
          <Button variant="ghost" className="picker__new" disabled={create.isPending} onClick={addProfile}>
            <span aria-hidden="true">+</span> {t('datasets.newLocalProfile')}
          </Button>
        </section>
        <CloudEntry />
        {from === 'switch' && (
          <div className="picker__back">
            <Button variant="link" asChild>
              <Link to="/">{t('common.back')}</Link>
            </Button>
          </div>
        )}
      </div>
      {editing?.kind === 'rename' && <RenameProfileDialog dataset={editing.dataset} onClose={() => setEditing(null)} />}
      {editing?.kind === 'delete' && (
        <DeleteProfileDialog dataset={editing.dataset} activeId={activeId} onClose={() => setEditing(null)} />
      )}
    </div>
  );
}

function ProfileActions({ dataset, onRename, onDelete }: { dataset: Dataset; onRename: () => void; onDelete: () => void }) {
  const { t } = useTranslation();
  // Not modal: the dialog it opens takes the focus and the pointer over from it.
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" className="picker__actions" aria-label={t('datasets.profileActions', { name: dataset.label })}>
          <span aria-hidden="true">⋯</span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuItem onSelect={onRename}>{t('datasets.renameProfile')}</DropdownMenuItem>
        {!dataset.is_default && (
          <DropdownMenuItem variant="destructive" onSelect={onDelete}>
            {t('datasets.deleteProfile')}
          </DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
