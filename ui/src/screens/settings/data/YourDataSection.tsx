import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import {
  RestartFailedError,
  useApplySystemTemplate,
  useCanChooseFiles,
  useDeleteAllData,
  useExportBackup,
  useExportBudgetTemplate,
  useImportBackup,
  useImportBudgetTemplate,
  useSystemBudgetTemplates,
} from '../../../shell/queries';
import { backendLocale } from '../../../i18n/language';
import { noFileDialogKey, normaliseError } from '../../../shell/errors';
import type { ApplyBudgetTemplateResult, SystemBudgetTemplateSummary } from '../../../types';
import {
  Alert,
  AlertDescription,
  AlertTitle,
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from '../../../ui';
import { SectionHeading, SettingsGroup, SettingsRow } from '../shared/parts';
import '../shared/settings.css';
import './your-data.css';

/**
 * What a finished task left to say: a success line, a failure with the backend's words, or a
 * piece of information (no file can be chosen in this shell: nothing failed).
 */
type Outcome =
  | { kind: 'done'; text: string }
  | { kind: 'info'; text: string }
  | { kind: 'failed'; text: string; detail?: string };

function failure(t: TFunction, key: string, raw: unknown): Outcome {
  const noDialog = noFileDialogKey(raw);
  if (noDialog) return { kind: 'info', text: t(noDialog) };
  const message = normaliseError(raw).message;
  return { kind: 'failed', text: t(key), ...(message ? { detail: message } : {}) };
}

/** The result of a task, under the row that started it; read out when it appears. */
function OutcomeLine({ outcome }: { outcome: Outcome | null }) {
  if (!outcome) return null;
  if (outcome.kind === 'done' || outcome.kind === 'info')
    return (
      <p className={`your-data__outcome your-data__outcome--${outcome.kind}`} role="status">
        {outcome.text}
      </p>
    );
  return (
    <div className="your-data__outcome your-data__outcome--failed" role="alert">
      <span>{outcome.text}</span>
      {outcome.detail && <span className="your-data__detail">{outcome.detail}</span>}
    </div>
  );
}

/** A row whose button starts one task, with the task's outcome under its text. */
function TaskRow({
  title,
  description,
  action,
  busyLabel,
  busy,
  onRun,
  outcome,
  variant = 'outline',
  children,
}: {
  title: string;
  description: string;
  action: string;
  busyLabel: string;
  busy: boolean;
  onRun: () => void;
  outcome: Outcome | null;
  variant?: 'outline' | 'destructive';
  children?: ReactNode;
}) {
  return (
    <SettingsRow
      title={title}
      description={description}
      control={() => (
        <Button variant={variant} size="sm" disabled={busy} aria-busy={busy || undefined} onClick={onRun}>
          {busy ? busyLabel : action}
        </Button>
      )}
    >
      {children}
      <OutcomeLine outcome={outcome} />
    </SettingsRow>
  );
}

function BackupCard() {
  const { t } = useTranslation();
  const exportBackup = useExportBackup();
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const run = () => {
    setOutcome(null);
    exportBackup.mutate(undefined, {
      onSuccess: (result) => {
        if (result) setOutcome({ kind: 'done', text: t('sidebar.backupSaved', { path: result.path }) });
      },
      onError: (error) => setOutcome(failure(t, 'sidebar.backupFailed', error)),
    });
  };
  return (
    <SettingsGroup title={t('settings.sectionBackup')}>
      <TaskRow
        title={t('settings.backupSaveTitle')}
        description={t('settings.backupSaveBody')}
        action={t('settings.backupSaveAction')}
        busyLabel={t('settings.backupSaving')}
        busy={exportBackup.isPending}
        onRun={run}
        outcome={outcome}
      >
        <p className="settings__row-description">{t('settings.exportOwnershipLine')}</p>
      </TaskRow>
    </SettingsGroup>
  );
}

function RestoreCard() {
  const { t } = useTranslation();
  const importBackup = useImportBackup();
  const canChooseFiles = useCanChooseFiles();
  const [confirming, setConfirming] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  // Without a file dialog there is nothing to confirm: say so at once.
  const start = () =>
    canChooseFiles.data === false
      ? setOutcome({ kind: 'info', text: t('common.noFileDialog') })
      : setConfirming(true);
  const restore = () => {
    setConfirming(false);
    setOutcome(null);
    importBackup.mutate(undefined, {
      onSuccess: (restored) => {
        if (restored) setOutcome({ kind: 'done', text: t('sidebar.restoreSuccess') });
      },
      onError: (error) => setOutcome(failure(t, 'sidebar.restoreFailed', error)),
    });
  };
  return (
    <SettingsGroup title={t('settings.sectionRestore')}>
      <TaskRow
        title={t('settings.restoreTitle')}
        description={t('settings.restoreBody')}
        action={t('settings.restoreAction')}
        busyLabel={t('settings.restoring')}
        busy={importBackup.isPending}
        onRun={start}
        outcome={outcome}
      >
        <Alert variant="caution" className="your-data__warning">
          <AlertTitle>{t('settings.restoreWarningTitle')}</AlertTitle>
          <AlertDescription>{t('settings.restoreWarningBody')}</AlertDescription>
        </Alert>
      </TaskRow>
      <Dialog open={confirming} onOpenChange={setConfirming}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{t('settings.restoreWarningTitle')}</DialogTitle>
            <DialogDescription>{t('settings.restoreWarningBody')}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={() => setConfirming(false)}>
              {t('common.cancel')}
            </Button>
            <Button variant="destructive" onClick={restore}>
              {t('settings.restoreAction')}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </SettingsGroup>
  );
}

function appliedText(t: TFunction, result: ApplyBudgetTemplateResult, imported: boolean): string {
  const skipped = result.skipped_groups.length;
  if (result.groups_created === 0)
    return t(imported ? 'settings.templateImportAllSkipped' : 'settings.templateApplyAllSkipped');
  if (skipped > 0)
    return t(imported ? 'settings.templateImportedSkipped' : 'settings.templateAppliedSkipped', { count: skipped });
  return t(imported ? 'settings.templateImported' : 'settings.templateApplied');
}

/** The interface's own words for the templates it knows; the backend's for any other. */
const STARTER_TEXT: Record<string, { name: string; body: string }> = {
  'canadian-starter': { name: 'settings.templateStarterCanadianName', body: 'settings.templateStarterCanadianBody' },
};

function StarterRow({ template }: { template: SystemBudgetTemplateSummary }) {
  const { t, i18n } = useTranslation();
  const apply = useApplySystemTemplate();
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const known = Object.hasOwn(STARTER_TEXT, template.id) ? STARTER_TEXT[template.id] : undefined;
  const run = () => {
    setOutcome(null);
    apply.mutate(
      { templateId: template.id, locale: backendLocale(i18n.language) },
      {
        onSuccess: (result) => setOutcome({ kind: 'done', text: appliedText(t, result, false) }),
        onError: (error) => setOutcome(failure(t, 'settings.templateApplyFailed', error)),
      },
    );
  };
  return (
    <TaskRow
      title={known ? t(known.name) : template.name}
      description={known ? t(known.body) : (template.description ?? '')}
      action={t('settings.templateStarterApplyAction')}
      busyLabel={t('settings.templateStarterApplying')}
      busy={apply.isPending}
      onRun={run}
      outcome={outcome}
    />
  );
}

function TemplatesCard() {
  const { t } = useTranslation();
  const templates = useSystemBudgetTemplates();
  const exportTemplate = useExportBudgetTemplate();
  const importTemplate = useImportBudgetTemplate();
  const [exported, setExported] = useState<Outcome | null>(null);
  const [imported, setImported] = useState<Outcome | null>(null);

  const runExport = () => {
    setExported(null);
    exportTemplate.mutate(undefined, {
      onSuccess: (result) => {
        if (result) setExported({ kind: 'done', text: t('settings.templateSaved', { path: result.path }) });
      },
      onError: (error) => setExported(failure(t, 'settings.templateSaveFailed', error)),
    });
  };
  const runImport = () => {
    setImported(null);
    importTemplate.mutate(undefined, {
      onSuccess: (result) => {
        if (result) setImported({ kind: 'done', text: appliedText(t, result, true) });
      },
      onError: (error) => setImported(failure(t, 'settings.templateImportFailed', error)),
    });
  };

  let starters: ReactNode;
  if (templates.isPending) starters = <SettingsRow title={t('settings.templateStarterLoading')} />;
  else if (templates.isError || templates.data.length === 0)
    starters = <SettingsRow title={t('settings.templateStarterUnavailable')} />;
  else starters = templates.data.map((template) => <StarterRow key={template.id} template={template} />);

  return (
    <SettingsGroup title={t('settings.sectionTemplates')}>
      {starters}
      <TaskRow
        title={t('settings.templateExportTitle')}
        description={t('settings.templateExportBody')}
        action={t('settings.templateExportAction')}
        busyLabel={t('settings.templateExporting')}
        busy={exportTemplate.isPending}
        onRun={runExport}
        outcome={exported}
      />
      <TaskRow
        title={t('settings.templateImportTitle')}
        description={t('settings.templateImportBody')}
        action={t('settings.templateImportAction')}
        busyLabel={t('settings.templateImporting')}
        busy={importTemplate.isPending}
        onRun={runImport}
        outcome={imported}
      />
    </SettingsGroup>
  );
}

function DangerZoneCard() {
  const { t } = useTranslation();
  const deleteAll = useDeleteAllData();
  const exportBackup = useExportBackup();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [backupOutcome, setBackupOutcome] = useState<Outcome | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const word = t('settings.dangerZoneConfirmWord');
  const confirmed = typed.trim() === word;

  const openDialog = (next: boolean) => {
    setOpen(next);
    if (next) {
      setTyped('');
      setBackupOutcome(null);
    }
  };
  const backupFirst = () => {
    setBackupOutcome(null);
    exportBackup.mutate(undefined, {
      onSuccess: (result) => {
        if (result) setBackupOutcome({ kind: 'done', text: t('sidebar.backupSaved', { path: result.path }) });
      },
      onError: (error) => setBackupOutcome(failure(t, 'sidebar.backupFailed', error)),
    });
  };
  const wipe = () => {
    if (!confirmed) return;
    setOutcome(null);
    deleteAll.mutate(undefined, {
      onError: (error) => {
        setOpen(false);
        setOutcome(
          error instanceof RestartFailedError
            ? { kind: 'failed', text: t('settings.dangerZoneRestartFailed') }
            : failure(t, 'toast.deleteFailed', error),
        );
      },
    });
  };

  return (
    <SettingsGroup title={t('settings.dangerZone')}>
      <div className="your-data__danger">
        <TaskRow
          title={t('settings.dangerZoneDeleteAll')}
          description={t('settings.dangerZoneDescription')}
          action={t('settings.dangerZoneDeleteAll')}
          busyLabel={t('settings.dangerZoneDeleting')}
          busy={deleteAll.isPending}
          onRun={() => openDialog(true)}
          outcome={outcome}
          variant="destructive"
        >
          <dl className="your-data__lists">
            <dt>{t('settings.dangerZoneDeletedTitle')}</dt>
            <dd>{t('settings.dangerZoneDeletedList')}</dd>
            <dt>{t('settings.dangerZoneKeptTitle')}</dt>
            <dd>{t('settings.dangerZoneKeptList')}</dd>
          </dl>
        </TaskRow>
      </div>
      <Dialog open={open} onOpenChange={openDialog}>
        <DialogContent>
          <form
            onSubmit={(event) => {
              event.preventDefault();
              wipe();
            }}
          >
            <DialogHeader>
              <DialogTitle>{t('settings.dangerZoneDialogTitle')}</DialogTitle>
              <DialogDescription>{t('settings.dangerZoneDialogDescription')}</DialogDescription>
            </DialogHeader>
            <div className="your-data__dialog-body">
              <div className="your-data__dialog-backup">
                <Button type="button" variant="outline" size="sm" disabled={exportBackup.isPending} onClick={backupFirst}>
                  {exportBackup.isPending ? t('settings.dangerZoneExporting') : t('settings.dangerZoneExportBackup')}
                </Button>
                <OutcomeLine outcome={backupOutcome} />
              </div>
              <Label htmlFor="your-data-confirm">{t('settings.dangerZoneTypeToConfirm', { word })}</Label>
              <Input
                id="your-data-confirm"
                value={typed}
                autoComplete="off"
                spellCheck={false}
                onChange={(event) => setTyped(event.target.value)}
              />
            </div>
            <DialogFooter>
              <Button type="button" variant="outline" onClick={() => openDialog(false)}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" variant="destructive" disabled={!confirmed || deleteAll.isPending}>
                {deleteAll.isPending ? t('settings.dangerZoneDeleting') : t('settings.dangerZoneConfirmDelete')}
              </Button>
            </DialogFooter>
          </form>
        </DialogContent>
      </Dialog>
    </SettingsGroup>
  );
}

/** The settings section "Your data": one card per task. */
export function YourDataSection() {
  const { t } = useTranslation();
  return (
    <div className="settings__section">
      <SectionHeading title={t('settings.yourDataTitle')} description={t('settings.yourDataDescription')} />
      <BackupCard />
      <RestoreCard />
      <TemplatesCard />
      <DangerZoneCard />
    </div>
  );
}
