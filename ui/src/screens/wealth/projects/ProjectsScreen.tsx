import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatMonthDayYear } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import {
  useAccounts,
  useArchiveProject,
  useDeleteProjectContribution,
  useProjectContributions,
  useProjectPace,
  useProjects,
  useProjectSavedTotals,
  useProjectThumbnails,
  useReorderProjects,
} from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { Project, ProjectContribution, ProjectPace, ProjectThumbnail } from '../../../types';
import {
  Alert,
  Badge,
  Button,
  Card,
  ConfirmDialog,
  EmptyState,
  Meter,
  MoneyText,
  Skeleton,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { useKeptFocus } from '../../../ui/returnFocus';
import { accountLabel } from './accounts';
import { ContributionDialog } from './ContributionDialog';
import { ProjectDialog } from './ProjectDialog';
import { adviceApplies, ProjectAdvice } from './ProjectAdvice';
import { ProjectImageButton } from './ProjectImageButton';
import { SuggestionPanel } from './SuggestionPanel';
import './projects.css';

type Open =
  | { kind: 'project'; project: Project | null }
  | { kind: 'contribution'; project: Project }
  | { kind: 'archive'; project: Project }
  | { kind: 'deleteContribution'; contribution: ProjectContribution };

const PACE_BADGE: Record<string, { key: string; variant: 'good' | 'caution' | 'over' } | undefined> = {
  good: { key: 'projects.paceBadgeGood', variant: 'good' },
  caution: { key: 'projects.paceBadgeCaution', variant: 'caution' },
  over: { key: 'projects.paceBadgeOver', variant: 'over' },
};

/** What the household saves for: the projects in priority order, the month's split and each pace. */
export function ProjectsScreen() {
  const { t } = useTranslation();
  const projects = useProjects();
  const totals = useProjectSavedTotals();
  const pace = useProjectPace();
  const thumbnails = useProjectThumbnails();
  const reorder = useReorderProjects();
  const archive = useArchiveProject();
  const deleteContribution = useDeleteProjectContribution();
  const [open, setOpen] = useState<Open | null>(null);
  const [dragged, setDragged] = useState<number | null>(null);
  const close = () => setOpen(null);
  const keepFocus = useKeptFocus();

  const list = projects.data ?? [];
  const saved = (id: number) => totals.data?.find((r) => r.project_id === id)?.saved_cents ?? 0;
  const paceOf = (id: number) => pace.data?.find((r) => r.project_id === id);
  const thumbnailOf = (id: number) => thumbnails.data?.find((r) => r.project_id === id);

  /** Sends the whole order with the project at `from` placed at `to`. */
  const place = (from: number, to: number) => {
    if (from === to || to < 0 || to >= list.length) return;
    const ids = list.map((p) => p.id);
    const [moved] = ids.splice(from, 1);
    ids.splice(to, 0, moved!);
    reorder.mutate({ project_ids: ids }, { onError: () => notify.error(t('projects.reorderFailed')) });
  };
  const move = (index: number, by: -1 | 1) => {
    // One move at a time: the next one is worked out from the order the list shows.
    if (reorder.isPending) return;
    place(index, index + by);
    // The focus follows the project to its new place; at either end, where the pressed arrow
    // turns disabled, it goes to the other one.
    const id = list[index]?.id;
    const button = (way: 'up' | 'down') => document.querySelector<HTMLButtonElement>(`[data-move-${way}="${id}"]`);
    const [pressed, other] = by < 0 ? (['up', 'down'] as const) : (['down', 'up'] as const);
    keepFocus(() => {
      const first = button(pressed);
      return first && !first.disabled ? first : button(other);
    });
  };
  const drop = (index: number) => {
    if (dragged !== null) place(dragged, index);
    setDragged(null);
  };

  const confirmArchive = (project: Project) =>
    archive.mutate(
      { id: project.id },
      {
        onSuccess: () => {
          notify.success(t('toast.saveSuccess'));
          close();
        },
        onError: () => notify.error(t('toast.saveFailed')),
      },
    );
  const confirmDeleteContribution = (contribution: ProjectContribution) =>
    deleteContribution.mutate(
      { id: contribution.id },
      {
        onSuccess: () => {
          notify.success(t('toast.deleteSuccess'));
          close();
        },
        onError: () => notify.error(t('toast.deleteFailed')),
      },
    );

  return (
    <div className="screen screen--padded projects">
      <PageHeader
        title={t('nav.projects')}
        subtitle={t('projects.subtitle')}
        actions={<Button onClick={() => setOpen({ kind: 'project', project: null })}>{t('projects.addProject')}</Button>}
      />

      <SuggestionPanel />

      {projects.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {projects.isPending ? (
        <Skeleton rows={4} />
      ) : list.length === 0 ? (
        <EmptyState
          title={t('projects.emptyTitle')}
          description={t('projects.emptyDescription')}
          action={<Button onClick={() => setOpen({ kind: 'project', project: null })}>{t('projects.addProject')}</Button>}
        />
      ) : (
        <>
          <p className="projects__muted">{t('projects.reorderHint')}</p>
          <ol className="projects__list" aria-label={t('nav.projects')}>
            {list.map((project, index) => (
              <ProjectItem
                key={project.id}
                project={project}
                savedCents={saved(project.id)}
                pace={paceOf(project.id)}
                thumbnail={thumbnailOf(project.id)}
                first={index === 0}
                last={index === list.length - 1}
                busy={reorder.isPending}
                onMove={(by) => move(index, by)}
                onDragStart={() => setDragged(index)}
                onDragEnd={() => setDragged(null)}
                onDrop={() => drop(index)}
                onEdit={() => setOpen({ kind: 'project', project })}
                onContribute={() => setOpen({ kind: 'contribution', project })}
                onArchive={() => setOpen({ kind: 'archive', project })}
                onDeleteContribution={(contribution) => setOpen({ kind: 'deleteContribution', contribution })}
              />
            ))}
          </ol>
        </>
      )}

      {open?.kind === 'project' && <ProjectDialog project={open.project} onClose={close} />}
      {open?.kind === 'contribution' && <ContributionDialog project={open.project} onClose={close} />}
      <ConfirmDialog
        open={open?.kind === 'archive'}
        title={t('projects.archiveTitle')}
        description={open?.kind === 'archive' ? t('projects.archiveDescription', { name: open.project.name }) : ''}
        confirmLabel={t('projects.archive')}
        busy={archive.isPending}
        onConfirm={() => open?.kind === 'archive' && confirmArchive(open.project)}
        onCancel={close}
      />
      <DeleteContributionDialog
        contribution={open?.kind === 'deleteContribution' ? open.contribution : null}
        busy={deleteContribution.isPending}
        onConfirm={confirmDeleteContribution}
        onCancel={close}
      />
    </div>
  );
}

interface ProjectItemProps {
  project: Project;
  savedCents: number;
  pace: ProjectPace | undefined;
  thumbnail: ProjectThumbnail | undefined;
  first: boolean;
  last: boolean;
  busy: boolean;
  onMove: (by: -1 | 1) => void;
  onDragStart: () => void;
  onDragEnd: () => void;
  onDrop: () => void;
  onEdit: () => void;
  onContribute: () => void;
  onArchive: () => void;
  onDeleteContribution: (c: ProjectContribution) => void;
}

function ProjectItem(props: ProjectItemProps) {
  const { project, savedCents, pace, thumbnail } = props;
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const [expanded, setExpanded] = useState(false);
  const remaining = project.target_cents - savedCents;
  const percent = project.target_cents > 0 ? Math.min(100, Math.floor((savedCents * 100) / project.target_cents)) : 0;
  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));
  const badge = pace ? PACE_BADGE[pace.status] : undefined;
  const headingId = `project-${project.id}-name`;

  // Dragging a project onto another places it there; the move buttons do the same from the keyboard.
  return (
    <li
      draggable={!props.busy}
      onDragStart={(event) => {
        event.dataTransfer?.setData('text/plain', String(project.id));
        props.onDragStart();
      }}
      onDragEnd={props.onDragEnd}
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => {
        event.preventDefault();
        props.onDrop();
      }}
    >
      <Card size="sm" className="projects__item" aria-labelledby={headingId}>
        <div className="projects__item-head">
          <div className="projects__picture">
            {thumbnail ? (
              <img src={`data:${thumbnail.mime_type};base64,${thumbnail.image_base64}`} alt="" width={56} height={56} />
            ) : (
              <span className="projects__picture-empty" aria-hidden="true" />
            )}
          </div>
          <div className="projects__item-main">
            <h2 id={headingId} className="projects__name">
              {project.name}
            </h2>
            <p className="projects__figures">
              {t('projects.savedOfTarget', { saved: money(savedCents), target: money(project.target_cents) })}
              {project.target_date && <span className="projects__muted"> · {formatMonthDayYear(project.target_date, language)}</span>}
            </p>
          </div>
          <div className="projects__badges">
            {remaining <= 0 ? (
              <Badge variant="good">{t('projects.reachedBadge')}</Badge>
            ) : (
              <Badge variant="neutral">{t('projects.remainingBadge', { amount: money(remaining) })}</Badge>
            )}
            {badge && remaining > 0 && <Badge variant={badge.variant}>{t(badge.key)}</Badge>}
          </div>
        </div>
        <Meter
          value={percent}
          label={t('projects.meterLabel', { name: project.name })}
          valueText={t('projects.percentComplete', { percent })}
        />
        {pace?.required_monthly_cents != null && pace.actual_monthly_cents != null && (
          <p className="projects__muted">
            {t('projects.paceLine', { required: money(pace.required_monthly_cents), actual: money(pace.actual_monthly_cents) })}
          </p>
        )}
        {adviceApplies(pace, remaining) && <ProjectAdvice project={project} pace={pace} remainingCents={remaining} />}
        <div className="projects__actions">
          <Button size="sm" onClick={props.onContribute}>
            {t('projects.addContribution')}
          </Button>
          <Button size="sm" variant="outline" onClick={props.onEdit}>
            {t('projects.editProject')}
          </Button>
          <ProjectImageButton project={project} hasImage={Boolean(thumbnail)} />
          <Button size="sm" variant="ghost" onClick={props.onArchive}>
            {t('projects.archive')}
          </Button>
          <span className="projects__spacer" />
          <Button
            size="sm"
            variant="ghost"
            aria-label={t('projects.moveUp', { name: project.name })}
            data-move-up={project.id}
            disabled={props.first}
            onClick={() => props.onMove(-1)}
          >
            ↑
          </Button>
          <Button
            size="sm"
            variant="ghost"
            aria-label={t('projects.moveDown', { name: project.name })}
            data-move-down={project.id}
            disabled={props.last}
            onClick={() => props.onMove(1)}
          >
            ↓
          </Button>
          <Button
            size="sm"
            variant="ghost"
            aria-expanded={expanded}
            aria-label={t(expanded ? 'projects.collapseProject' : 'projects.expandProject', { name: project.name })}
            onClick={() => setExpanded((v) => !v)}
          >
            {t('projects.contributionHistory')}
          </Button>
        </div>
        {expanded && <Contributions project={project} onDelete={props.onDeleteContribution} maskProps={maskProps} />}
      </Card>
    </li>
  );
}

function Contributions({
  project,
  onDelete,
  maskProps,
}: {
  project: Project;
  onDelete: (c: ProjectContribution) => void;
  maskProps: { masked: boolean; maskedLabel: string };
}) {
  const { t } = useTranslation();
  const language = useLanguage();
  const contributions = useProjectContributions(project.id);
  const accounts = useAccounts();
  const accountName = (id: number) => {
    const a = accounts.data?.find((x) => x.id === id);
    return a ? accountLabel(a) : '';
  };
  if (contributions.isPending) return <Skeleton rows={2} />;
  const rows = contributions.data ?? [];
  if (rows.length === 0) return <p className="projects__muted">{t('projects.contributionHistoryEmpty')}</p>;
  return (
    <TableContainer>
      <Table aria-label={t('projects.contributionHistory')}>
        <TableHeader>
          <TableRow>
            <TableHead>{t('projects.contributionColDate')}</TableHead>
            <TableHead>{t('projects.contributionColAccount')}</TableHead>
            <TableHead className="projects__num">{t('projects.contributionColAmount')}</TableHead>
            <TableHead>
              <span className="ui-sr-only">{t('projects.deleteContribution')}</span>
            </TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.map((c) => (
            <TableRow key={c.id}>
              <TableCell>{formatMonthDayYear(c.date, language)}</TableCell>
              <TableCell>{accountName(c.account_id)}</TableCell>
              <TableCell className="projects__num">
                <MoneyText cents={c.amount_cents} {...maskProps} />
              </TableCell>
              <TableCell className="projects__num">
                <Button size="sm" variant="ghost" onClick={() => onDelete(c)}>
                  {t('projects.deleteContribution')}
                </Button>
              </TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </TableContainer>
  );
}

function DeleteContributionDialog({
  contribution,
  busy,
  onConfirm,
  onCancel,
}: {
  contribution: ProjectContribution | null;
  busy: boolean;
  onConfirm: (c: ProjectContribution) => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  return (
    <ConfirmDialog
      open={contribution !== null}
      title={t('projects.deleteContributionTitle')}
      description={
        contribution
          ? t('projects.deleteContributionDescription', {
              amount: masks.inSentence(formatMoney(contribution.amount_cents, language)),
            })
          : ''
      }
      confirmLabel={t('common.delete')}
      busy={busy}
      onConfirm={() => contribution && onConfirm(contribution)}
      onCancel={onCancel}
    />
  );
}
