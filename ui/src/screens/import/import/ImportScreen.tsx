import { useCallback, useEffect, useRef, useState } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useAmountMasks } from '../../../theme/valuesHidden';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { openFileDialog } from '../../../shell/addons';
import { hostedAiMessageKey, isHostedAiError, noFileDialogKey, normaliseError, type NormalisedError } from '../../../shell/errors';
import {
  IMPORT_DRAFT_KEY,
  removeStoredItem,
  useAllBudgetCategories,
  useBackendEvents,
  useBudgetGroups,
  useConfirmImport,
  useImportCcStatement,
  useSaveImportClipboardImage,
  useValidateCcFile,
} from '../../../shell/queries';
import type { ImportStage } from '../../../types';
import { Alert, AlertDescription, Button, Card, CardContent, EmptyState, Skeleton } from '../../../ui';
import { FileUpIcon } from '../../../ui/icons';
import { confirmRows, draftFrom, dropChoice, loadDraft, pasteChoice, saveDraft, type ImportDraft } from './draft';
import { ReviewPanel } from './ReviewPanel';
import './import.css';

const STAGES: ImportStage[] = ['uploading', 'extracting', 'categorizing', 'done'];
const STAGE_KEYS: Record<ImportStage, string> = {
  uploading: 'import.stepUploading',
  extracting: 'import.stepExtracting',
  categorizing: 'import.stepCategorizing',
  done: 'import.stepDone',
};
const STILL_WORKING_MS = 15_000;
const TIMED_OUT_MS = 30_000;

type Phase =
  | { kind: 'idle' }
  | { kind: 'validating' }
  | { kind: 'processing'; stage: ImportStage; startedAt: number }
  | { kind: 'error'; error: NormalisedError; fromCall: boolean }
  | { kind: 'review'; draft: ImportDraft }
  | { kind: 'complete'; count: number; totalCents: number; categories: number };

/** The focus is somewhere a paste belongs to the field, not to the screen. */
function pasteBelongsToField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName) || target.closest('[role="listbox"]') !== null;
}

const DROP_REFUSALS = {
  folder: 'import.dropFolder',
  several: 'import.dropSeveral',
  other: 'import.dropOther',
} as const;

/**
 * The drag may carry a file: files, as a browser tab sees them, or a list of addresses, as the
 * desktop window's page sees files from a file manager (what they are is known at the drop).
 * Dragged text is not for this screen.
 */
function mayCarryFile(event: DragEvent): boolean {
  const types = Array.from(event.dataTransfer?.types ?? []);
  return types.includes('Files') || types.includes('text/uri-list');
}

function toBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(blob);
  });
}

/** A credit card statement read by the AI: choose or paste a file, follow the reading, review the rows, import them. */
export function ImportScreen() {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<Phase>({ kind: 'idle' });
  const [offered, setOffered] = useState<ImportDraft | null>(() => loadDraft());
  const [fileError, setFileError] = useState<string | null>(null);
  const [commitFailed, setCommitFailed] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [dragOver, setDragOver] = useState(false);
  const dragDepth = useRef(0);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;
  // A file is taken while the chooser is shown: idle, with no earlier review offered.
  const takesFile = phase.kind === 'idle' && !offered;
  const takesFileRef = useRef(takesFile);
  takesFileRef.current = takesFile;

  const groups = useBudgetGroups();
  const categories = useAllBudgetCategories();
  const validate = useValidateCcFile();
  const saveImage = useSaveImportClipboardImage();
  const start = useImportCcStatement();
  const confirm = useConfirmImport();

  const processing = phase.kind === 'processing';
  useEffect(() => {
    if (!processing) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [processing]);

  useBackendEvents({
    'import:progress': (p) => {
      const current = phaseRef.current;
      if (current.kind === 'processing') setPhase({ ...current, stage: p.stage });
    },
    'import:complete': (result) => {
      if (phaseRef.current.kind !== 'processing') return;
      const draft = draftFrom(result);
      saveDraft(draft);
      setPhase({ kind: 'review', draft });
    },
    'import:error': (e) => {
      const current = phaseRef.current;
      if (current.kind === 'processing')
        setPhase({ kind: 'error', error: { type: 'ai_service', message: e.message }, fromCall: false });
    },
  });

  const begin = useCallback(
    (filePath: string) => {
      setFileError(null);
      setPhase({ kind: 'validating' });
      validate.mutate(
        { file_path: filePath },
        {
          onSuccess: (checked) => {
            setNow(Date.now());
            // Set at once: the first events may arrive before the next render.
            const next: Phase = { kind: 'processing', stage: 'uploading', startedAt: Date.now() };
            phaseRef.current = next;
            setPhase(next);
            start.mutate(
              { file_path: checked.file_path },
              {
                // The call's own error object replaces what the event said.
                onError: (raw) => {
                  const current = phaseRef.current;
                  if (current.kind === 'processing' || (current.kind === 'error' && !current.fromCall))
                    setPhase({ kind: 'error', error: normaliseError(raw), fromCall: true });
                },
              },
            );
          },
          onError: (raw) => {
            setPhase({ kind: 'idle' });
            setFileError(normaliseError(raw).message || t('import.couldntBeRead'));
          },
        },
      );
    },
    [start, t, validate],
  );

  const choose = async () => {
    setFileError(null);
    let picked: string | string[] | null;
    try {
      picked = await openFileDialog({
        multiple: false,
        filters: [{ name: t('import.ccStatement'), extensions: ['pdf', 'png', 'jpg', 'jpeg'] }],
      });
    } catch (raw) {
      setFileError(t(noFileDialogKey(raw) ?? 'import.filePathError'));
      return;
    }
    const file = Array.isArray(picked) ? picked[0] : picked;
    if (file) begin(file);
  };

  // A file dropped on the desktop window: the window passes its path, used as a picked file's.
  useBackendEvents({
    'window:file-dropped': (drop) => {
      dragDepth.current = 0;
      setDragOver(false);
      if (!takesFileRef.current) return;
      const choice = dropChoice(drop);
      if (choice.ok) begin(choice.path);
      else setFileError(t(DROP_REFUSALS[choice.reason]));
    },
  });

  // Files dragged over the screen while it waits for one: the chooser shows where they go. A page
  // is given no path for a dropped file, so a drop the page receives itself (in a browser tab) is
  // refused; in the desktop window the window takes a drop of files or addresses (above).
  useEffect(() => {
    if (!takesFile) return;
    const enter = (event: DragEvent) => {
      if (!mayCarryFile(event)) return;
      event.preventDefault();
      dragDepth.current += 1;
      setDragOver(true);
    };
    const over = (event: DragEvent) => {
      if (!mayCarryFile(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    };
    const leave = (event: DragEvent) => {
      if (!mayCarryFile(event)) return;
      dragDepth.current = Math.max(0, dragDepth.current - 1);
      if (dragDepth.current === 0) setDragOver(false);
    };
    const drop = (event: DragEvent) => {
      if (!mayCarryFile(event)) return;
      event.preventDefault();
      dragDepth.current = 0;
      setDragOver(false);
      const files = Array.from(event.dataTransfer?.types ?? []).includes('Files');
      setFileError(t(files ? 'common.noFileDialog' : 'import.dropOther'));
    };
    document.addEventListener('dragenter', enter);
    document.addEventListener('dragover', over);
    document.addEventListener('dragleave', leave);
    document.addEventListener('drop', drop);
    return () => {
      document.removeEventListener('dragenter', enter);
      document.removeEventListener('dragover', over);
      document.removeEventListener('dragleave', leave);
      document.removeEventListener('drop', drop);
      dragDepth.current = 0;
      setDragOver(false);
    };
  }, [takesFile, t]);

  // A screenshot pasted anywhere on the screen while it waits for a file.
  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      if (phaseRef.current.kind !== 'idle' || pasteBelongsToField(event.target)) return;
      const items = [...(event.clipboardData?.items ?? [])];
      const files = items.map((item) => (item.kind === 'file' ? item.getAsFile() : null));
      const choice = pasteChoice(items.map((item, i) => ({ kind: item.kind, type: item.type, size: files[i]?.size })));
      event.preventDefault();
      if (!choice.ok) {
        setFileError(
          t(
            choice.reason === 'noImage'
              ? 'import.pasteNoImage'
              : choice.reason === 'tooLarge'
                ? 'import.pasteTooLarge'
                : 'import.pasteUnsupportedImage',
          ),
        );
        return;
      }
      const file = files[choice.index];
      if (!file) return;
      setFileError(null);
      setPhase({ kind: 'validating' });
      void toBase64(file)
        .then((bytes) => saveImage.mutateAsync({ bytes_base64: bytes, extension: choice.extension }))
        .then((saved) => begin(saved.file_path))
        .catch((raw: unknown) => {
          setPhase({ kind: 'idle' });
          setFileError(normaliseError(raw).message || t('import.couldntBeRead'));
        });
    };
    document.addEventListener('paste', onPaste);
    return () => document.removeEventListener('paste', onPaste);
  }, [begin, saveImage, t]);

  const reset = () => {
    removeStoredItem(IMPORT_DRAFT_KEY);
    setOffered(null);
    setCommitFailed(null);
    setFileError(null);
    setPhase({ kind: 'idle' });
  };

  const updateDraft = (draft: ImportDraft) => {
    saveDraft(draft);
    setPhase({ kind: 'review', draft });
  };

  const send = (draft: ImportDraft) => {
    const rows = confirmRows(draft);
    setCommitFailed(null);
    confirm.mutate(
      { transactions: rows },
      {
        onSuccess: (result) => {
          setOffered(null);
          setPhase({
            kind: 'complete',
            count: result.imported_count,
            totalCents: rows.reduce((sum, r) => sum + r.amount_cents, 0),
            categories: new Set(rows.map((r) => r.budget_category_id)).size,
          });
        },
        onError: (raw) => setCommitFailed(normaliseError(raw).message ?? ''),
      },
    );
  };

  return (
    <div className="screen screen--padded import">
      <PageHeader title={t('import.ccStatement')} />
      {phase.kind === 'idle' &&
        (offered ? (
          <DraftOffer
            draft={offered}
            onResume={() => {
              setPhase({ kind: 'review', draft: offered });
              setOffered(null);
            }}
            onDiscard={reset}
          />
        ) : (
          <Chooser onChoose={() => void choose()} error={fileError} dragOver={dragOver} />
        ))}
      {phase.kind === 'validating' && (
        <Card>
          <CardContent className="import__waiting" role="status">
            {t('import.validating')}
          </CardContent>
        </Card>
      )}
      {phase.kind === 'processing' && (
        <Progress stage={phase.stage} elapsed={now - phase.startedAt} onReset={reset} />
      )}
      {phase.kind === 'error' && <ErrorPanel error={phase.error} onReset={reset} />}
      {phase.kind === 'review' &&
        (groups.isPending || categories.isPending ? (
          <Skeleton rows={6} />
        ) : (
          <ReviewPanel
            draft={phase.draft}
            choices={{ groups: groups.data ?? [], categories: categories.data ?? [] }}
            onChange={updateDraft}
            onConfirm={() => send(phase.draft)}
            onDiscard={reset}
            confirming={confirm.isPending}
            commitFailed={commitFailed}
          />
        ))}
      {phase.kind === 'complete' && <Completion {...phase} onAnother={reset} />}
    </div>
  );
}

function Chooser({ onChoose, error, dragOver }: { onChoose: () => void; error: string | null; dragOver: boolean }) {
  const { t } = useTranslation();
  return (
    <Card className="import__chooser">
      <CardContent>
        <div className={`import__drop${dragOver ? ' import__drop--over' : ''}`} data-testid="import-drop-target">
          <EmptyState
            icon={<FileUpIcon size={22} />}
            title={t('import.chooseTitle')}
            description={t('import.chooseHint')}
            action={
              <Button onClick={onChoose} aria-describedby={error ? 'import-file-error' : undefined}>
                {t('import.chooseFile')}
              </Button>
            }
          />
          <p className="import__drop-hint">{t(dragOver ? 'import.dropHere' : 'import.dropHint')}</p>
        </div>
        {error && (
          <p id="import-file-error" className="import__file-error" role="alert">
            {error}
          </p>
        )}
      </CardContent>
    </Card>
  );
}

function DraftOffer({ draft, onResume, onDiscard }: { draft: ImportDraft; onResume: () => void; onDiscard: () => void }) {
  const { t } = useTranslation();
  return (
    <Card className="import__offer">
      <CardContent>
        <h2 className="import__heading">{t('import.draftFoundTitle')}</h2>
        <p>{t('import.draftFoundBody', { count: draft.transactions.length })}</p>
        <div className="import__actions">
          <Button onClick={onResume}>{t('import.draftResume')}</Button>
          <Button variant="ghost" onClick={onDiscard}>
            {t('import.draftDiscard')}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}

function Progress({ stage, elapsed, onReset }: { stage: ImportStage; elapsed: number; onReset: () => void }) {
  const { t } = useTranslation();
  if (elapsed >= TIMED_OUT_MS)
    return (
      <Card>
        <CardContent className="import__timed-out">
          <h2 className="import__heading">{t('import.timedOutTitle')}</h2>
          <p>{t('import.timedOutBody')}</p>
          <Button variant="outline" onClick={onReset}>
            {t('import.tryAgain')}
          </Button>
        </CardContent>
      </Card>
    );
  const at = STAGES.indexOf(stage);
  return (
    <Card>
      <CardContent>
        <h2 className="import__heading">{t('import.progressLabel')}</h2>
        <ol className="import__steps" aria-live="polite">
          {STAGES.map((s, i) => {
            const status = i < at || stage === 'done' ? 'complete' : i === at ? 'inProgress' : 'pending';
            return (
              <li key={s} className={`import__step import__step--${status}`} aria-current={i === at ? 'step' : undefined}>
                <span className="import__step-name">{t(STAGE_KEYS[s])}</span>
                <span className="import__step-status">
                  {t(status === 'complete' ? 'import.statusComplete' : status === 'inProgress' ? 'import.statusInProgress' : 'import.statusPending')}
                </span>
              </li>
            );
          })}
        </ol>
        {elapsed >= STILL_WORKING_MS && (
          <p className="import__hint" role="status">
            {t('import.stillWorking')}
          </p>
        )}
      </CardContent>
    </Card>
  );
}

function ErrorPanel({ error, onReset }: { error: NormalisedError; onReset: () => void }) {
  const { t } = useTranslation();
  if (error.type === 'not_configured')
    return (
      <Card>
        <CardContent>
          <EmptyState
            title={t('import.notConfiguredTitle')}
            description={t('import.notConfiguredBody')}
            action={
              <div className="import__actions">
                <Button asChild>
                  <Link to="/settings/ai-provider" search={{ section: 'reading' }}>
                    {t('import.setUpReading')}
                  </Link>
                </Button>
                <Button asChild variant="outline">
                  <Link to="/spending/transactions">{t('budget.addExpenseManually')}</Link>
                </Button>
              </div>
            }
          />
        </CardContent>
      </Card>
    );
  const title = isHostedAiError(error) ? t(hostedAiMessageKey(error.code)) : t('import.unavailable');
  return (
    <Alert variant="over">
      <h2 className="import__heading">{title}</h2>
      <AlertDescription>{error.message || t('import.timedOutBody')}</AlertDescription>
      <Button variant="outline" className="import__retry" onClick={onReset}>
        {t('import.tryAgain')}
      </Button>
    </Alert>
  );
}

function Completion({
  count,
  totalCents,
  categories,
  onAnother,
}: {
  count: number;
  totalCents: number;
  categories: number;
  onAnother: () => void;
}) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  return (
    <Card>
      <CardContent className="import__complete">
        <h2 className="import__heading">{t('import.completionTitle')}</h2>
        <p>
          {t('import.completionCount', { count })} {t('import.completionCategories', { count: categories })}
        </p>
        <p>
          {t('import.completionTotalLabel')}: {masks.inSentence(formatMoney(totalCents, language))}
        </p>
        <div className="import__actions">
          <Button asChild>
            <Link to="/spending/transactions">{t('nav.transactions')}</Link>
          </Button>
          <Button asChild variant="outline">
            <Link to="/">{t('import.viewDashboard')}</Link>
          </Button>
          <Button variant="ghost" onClick={onAnother}>
            {t('import.importAnother')}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
