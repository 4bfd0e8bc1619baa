import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { Link, useCanGoBack, useNavigate, useRouter } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { firstScreenDrawn } from '../../../lib/idle';
import { notify } from '../../../notices/notify';
import { useActiveDatasetId, useCreateDataset, useDatasets, useSelectDataset } from '../../../shell/queries/datasets';
import type { Dataset } from '../../../types';
import { Alert, Badge, Button, LogoMark } from '../../../ui';
import { deferred, useDeferred } from '../../../ui/deferred';
import { CloudEntry } from './CloudEntry';
import type { EarlyOpen } from './ProfileActionsMenu';
import './picker.css';

/** The profiles' menu and dialogs, fetched when the page is idle or when a menu is first opened. */
export const pickerParts = deferred(() => import('./parts'));

type Editing = { kind: 'rename' | 'delete'; dataset: Dataset } | null;

/**
 * The profile picker: every profile of this computer, one click to open it, a new local profile,
 * renaming and deleting local profiles, and the Tavio Cloud entry. Opening runs `select_dataset`
 * and then passes the picker for this run.
 *
 * `from`: "switch" when the profile menu sent the user here; the picker then also offers the way
 * back to the screen that was left, without changing anything (Today when the picker is the first
 * page of the tab's history).
 */
export function PickerScreen({ from }: { from?: 'switch' }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const router = useRouter();
  const canGoBack = useCanGoBack();
  const datasets = useDatasets();
  const active = useActiveDatasetId();
  const select = useSelectDataset();
  const create = useCreateDataset();
  const [editing, setEditing] = useState<Editing>(null);
  const parts = useDeferred(pickerParts);
  // The picker is drawn once its profiles (or the failure to read them) are on screen.
  const settled = !datasets.isPending;
  useEffect(() => {
    if (settled) firstScreenDrawn();
  }, [settled]);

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
              <Link
                to="/"
                onClick={(event) => {
                  if (!canGoBack) return;
                  event.preventDefault();
                  router.history.back();
                }}
              >
                {t('common.back')}
              </Link>
            </Button>
          </div>
        )}
      </div>
      {/* Opened from a profile's menu, which comes in the same script. */}
      {parts && editing?.kind === 'rename' && (
        <parts.RenameProfileDialog dataset={editing.dataset} onClose={() => setEditing(null)} />
      )}
      {parts && editing?.kind === 'delete' && (
        <parts.DeleteProfileDialog dataset={editing.dataset} activeId={activeId} onClose={() => setEditing(null)} />
      )}
    </div>
  );
}

/**
 * A local profile's menu button. Until the menu's script is in, a button that looks and is named
 * the same stands in for it; opening it fetches the script and the menu opens as soon as it
 * arrives, as it would have been opened (a pointer or a key).
 */
function ProfileActions({ dataset, onRename, onDelete }: { dataset: Dataset; onRename: () => void; onDelete: () => void }) {
  const { t } = useTranslation();
  const parts = useDeferred(pickerParts);
  const [openedEarly, setOpenedEarly] = useState<EarlyOpen>(null);
  const focused = useRef(false);

  if (parts) {
    return (
      <parts.ProfileActionsMenu
        dataset={dataset}
        onRename={onRename}
        onDelete={onDelete}
        openedEarly={openedEarly}
        takeFocus={focused.current}
      />
    );
  }

  const open = (how: Exclude<EarlyOpen, null>) => {
    setOpenedEarly(how);
    pickerParts.load().catch(() => setOpenedEarly(null));
  };
  return (
    <Button
      variant="ghost"
      size="icon"
      className="picker__actions"
      aria-label={t('datasets.profileActions', { name: dataset.label })}
      aria-haspopup="menu"
      aria-expanded={false}
      data-state="closed"
      onFocus={() => {
        focused.current = true;
        void pickerParts.load().catch(() => undefined);
      }}
      onBlur={() => (focused.current = false)}
      onPointerEnter={() => void pickerParts.load().catch(() => undefined)}
      // The keys and the pointer press that open the menu, as the menu itself takes them.
      onPointerDown={(event: PointerEvent) => {
        if (event.button === 0 && !event.ctrlKey) {
          event.preventDefault();
          open('pointer');
        }
      }}
      onKeyDown={(event: KeyboardEvent) => {
        if (event.key === 'Enter' || event.key === ' ' || event.key === 'ArrowDown') {
          event.preventDefault();
          open('keyboard');
        }
      }}
    >
      <span aria-hidden="true">⋯</span>
    </Button>
  );
}
