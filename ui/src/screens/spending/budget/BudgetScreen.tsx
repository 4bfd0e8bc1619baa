import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { usePeriod } from '../../../frame/period';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { normaliseError } from '../../../shell/errors';
import { notify } from '../../../notices/notify';
import {
  useApplyRecurringExpenses,
  useBudgetGroupsForMonth,
  useBudgetStatus,
  useDeleteBudgetCategory,
  useDeleteBudgetGroup,
  useIncomeTotal,
  useReorderBudgetCategories,
  useUpdateBudgetCategory,
  useUpdateBudgetGroup,
} from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { BudgetCategoryStatus, BudgetGroup } from '../../../types';
import {
  Alert,
  Badge,
  Button,
  Card,
  CardContent,
  ConfirmDialog,
  EmptyState,
  InlineMoneyEditor,
  InlineTextEditor,
  Meter,
  MoneyText,
  Skeleton,
  Stat,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableFooter,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { ArrowDownIcon, ArrowUpIcon, ChevronDownIcon, ChevronRightIcon } from '../../../ui/icons';
import { useKeptFocus } from '../../../ui/returnFocus';
import { ActionsHead } from '../shared/rows';
import '../shared/screen.css';
import { budgetTotals, groupViews, moveId, standing, type GroupView } from './budget';
import { useBudgetColumns } from './columns';
import { CategoryDialog } from './CategoryDialog';
import { GroupDialog } from './GroupDialog';
import './budget.css';

type Open =
  | { kind: 'group' }
  | { kind: 'category'; group: BudgetGroup }
  | { kind: 'deleteCategory'; category: BudgetCategoryStatus }
  | { kind: 'deleteGroup'; group: BudgetGroup };

/** The month's budget: groups of categories with target, spent and what is left, edited in place. */
export function BudgetScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { year, month, label } = usePeriod();
  const { maskProps } = useValuesHidden();
  const masks = useAmountMasks();
  const groups = useBudgetGroupsForMonth(year, month);
  const status = useBudgetStatus(year, month);
  const income = useIncomeTotal(year, month);
  const apply = useApplyRecurringExpenses();
  const updateGroup = useUpdateBudgetGroup();
  const updateCategory = useUpdateBudgetCategory();
  const reorder = useReorderBudgetCategories();
  const deleteCategory = useDeleteBudgetCategory();
  const deleteGroup = useDeleteBudgetGroup();
  const [open, setOpen] = useState<Open | null>(null);
  const [collapsed, setCollapsed] = useState<Set<number>>(new Set());
  const close = () => setOpen(null);
  const keepFocus = useKeptFocus();
  const screenRef = useRef<HTMLDivElement>(null);
  useBudgetColumns(screenRef);

  const views = groupViews(groups.data ?? [], status.data ?? []);
  const totals = budgetTotals(status.data ?? []);
  const money = (cents: number) => masks.inSentence(formatMoney(cents, language));
  const incomeCents = income.data?.total_cents ?? 0;

  const applyRecurring = () =>
    apply.mutate(
      { year, month },
      {
        onSuccess: (created) =>
          created.length > 0
            ? notify.success(t('recurring.appliedExpenses', { count: created.length }))
            : notify.info(t('recurring.allAlreadyApplied')),
        onError: () => notify.error(t('recurring.applyFailed')),
      },
    );

  const move = (view: GroupView, index: number, delta: -1 | 1) => {
    const ids = moveId(
      view.active.map((c) => c.id),
      index,
      delta,
    );
    if (ids) {
      reorder.mutate(
        { group_id: view.group.id, category_ids: ids },
        { onError: () => notify.error(t('budget.reorderFailed')) },
      );
      // The focus follows the category to its new place; at either end, where the pressed arrow
      // turns disabled, it goes to the other one.
      const id = view.active[index]!.id;
      const button = (way: 'up' | 'down') => document.querySelector<HTMLButtonElement>(`[data-move-${way}="${id}"]`);
      const [pressed, other] = delta < 0 ? (['up', 'down'] as const) : (['down', 'up'] as const);
      keepFocus(() => {
        const first = button(pressed);
        return first && !first.disabled ? first : button(other);
      });
    }
  };

  const toggle = (id: number) => {
    const next = new Set(collapsed);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setCollapsed(next);
  };

  const confirmDeleteCategory = (category: BudgetCategoryStatus) =>
    deleteCategory.mutate(
      { id: category.id, group_id: category.group_id },
      {
        onSuccess: () => {
          notify.success(t('budget.categoryDeleted'));
          close();
        },
        onError: (raw) => {
          // The backend says why (a recurring expense still uses it, say); that beats a bare failure.
          const error = normaliseError(raw);
          notify.error(error.type === 'validation' && error.message ? error.message : t('budget.categoryDeleteFailed'));
          close();
        },
      },
    );

  const confirmDeleteGroup = (group: BudgetGroup) =>
    deleteGroup.mutate(
      { id: group.id },
      {
        onSuccess: () => {
          notify.success(t('budget.groupDeleted'));
          close();
        },
        onError: () => {
          notify.error(t('budget.groupDeleteFailed'));
          close();
        },
      },
    );

  const askDeleteGroup = (view: GroupView) => {
    if (view.active.length > 0) notify.info(t('budget.removeAllCategoriesFirst'));
    else setOpen({ kind: 'deleteGroup', group: view.group });
  };

  const standingText = (target: number, spent: number) => {
    const s = standing(target, spent);
    if (s.kind === 'left') return t('budget.categoryLeft', { amount: money(s.cents) });
    if (s.kind === 'over') return t('budget.categoryOverBy', { amount: money(s.cents) });
    if (s.kind === 'full') return t('budget.categoryFullySpent');
    return t('budget.categoryNoTarget');
  };

  return (
    <div ref={screenRef} className="screen screen--padded spending-screen budget">
      <PageHeader
        title={t('nav.budget')}
        subtitle={label}
        actions={
          <>
            <Button variant="outline" disabled={apply.isPending} onClick={applyRecurring}>
              {t('budget.applyRecurringExpenses')}
            </Button>
            <Button onClick={() => setOpen({ kind: 'group' })}>{t('budget.addGroup')}</Button>
          </>
        }
      />

      {(groups.isError || status.isError) && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {groups.isPending || status.isPending ? (
        <Skeleton rows={6} />
      ) : views.length === 0 ? (
        <EmptyState
          title={t('budget.noGroupsTitle')}
          description={t('budget.noGroupsDescription')}
          action={<Button onClick={() => setOpen({ kind: 'group' })}>{t('budget.addGroup')}</Button>}
        />
      ) : (
        <>
          <div className="spending-summary budget__summary">
            <Card size="sm">
              <CardContent>
                <Stat label={t('budget.monthlyTarget')} value={<MoneyText cents={totals.target_cents} />} {...maskProps} />
              </CardContent>
            </Card>
            <Card size="sm">
              <CardContent className="budget__spent">
                <Stat label={t('budget.spent')} value={<MoneyText cents={totals.spent_cents} />} {...maskProps} />
                <Meter
                  className={totals.spent_cents > totals.target_cents ? 'budget__meter--over' : undefined}
                  value={totals.spent_cents}
                  max={Math.max(totals.target_cents, 1)}
                  label={t('budget.overallMeterLabel')}
                  valueText={t('budget.categoryMeterValue', {
                    spent: money(totals.spent_cents),
                    target: money(totals.target_cents),
                  })}
                />
              </CardContent>
            </Card>
            <Card size="sm" className="budget__remaining">
              <CardContent>
                <Stat
                  label={totals.remaining_cents < 0 ? t('budget.overBudgetLabel') : t('budget.remaining')}
                  value={<MoneyText cents={Math.abs(totals.remaining_cents)} />}
                  caption={totals.remaining_cents < 0 ? t('budget.overBudgetCaption') : t('budget.remainingCaption')}
                  {...maskProps}
                />
              </CardContent>
            </Card>
          </div>

          {incomeCents > 0 && totals.target_cents > incomeCents && (
            <Alert variant="caution">
              <strong>{t('budget.incomeWarningTitle')}</strong> {t('budget.incomeWarningDescription')}
            </Alert>
          )}

          {views.map((view) => {
            const { group } = view;
            const isCollapsed = collapsed.has(group.id);
            return (
              <section key={group.id} className="spending-section budget__group" aria-label={group.name}>
                <div className="budget__group-head">
                  <Button
                    variant="ghost"
                    size="icon-sm"
                    aria-expanded={!isCollapsed}
                    aria-label={t(isCollapsed ? 'budget.expandGroup' : 'budget.collapseGroup', { name: group.name })}
                    onClick={() => toggle(group.id)}
                  >
                    {isCollapsed ? <ChevronRightIcon size={16} /> : <ChevronDownIcon size={16} />}
                  </Button>
                  <h2 className="budget__group-name">
                    {group.is_deleted ? (
                      <>
                        {group.name} <Badge>{t('budget.archivedGroup')}</Badge>
                      </>
                    ) : (
                      <InlineTextEditor
                        value={group.name}
                        label={`${t('budget.groupName')}: ${group.name}`}
                        onSave={(name) => updateGroup.mutateAsync({ id: group.id, name })}
                      />
                    )}
                  </h2>
                  <span className="budget__group-figures spending-sub">
                    <MoneyText cents={view.spent_cents} {...maskProps} /> {t('budget.ofSeparator')}{' '}
                    <MoneyText cents={view.target_cents} {...maskProps} />
                  </span>
                  {!group.is_deleted && (
                    <span className="budget__group-actions">
                      <Button variant="outline" size="sm" onClick={() => setOpen({ kind: 'category', group })}>
                        {t('budget.addCategory')}
                      </Button>
                      <Button
                        variant="ghost"
                        size="sm"
                        aria-label={`${t('budget.deleteGroup')}: ${group.name}`}
                        onClick={() => askDeleteGroup(view)}
                      >
                        {t('common.delete')}
                      </Button>
                    </span>
                  )}
                </div>
                {!isCollapsed &&
                  (view.categories.length === 0 ? (
                    <p className="spending-sub budget__empty-group">{t('onboarding.groupEmpty')}</p>
                  ) : (
                    <TableContainer>
                      <Table className="budget__table">
                        <caption className="ui-sr-only">{group.name}</caption>
                        <TableHeader>
                          <TableRow>
                            <TableHead>{t('common.category')}</TableHead>
                            <TableHead numeric>{t('budget.monthlyTarget')}</TableHead>
                            <TableHead numeric>{t('budget.spent')}</TableHead>
                            <TableHead>{t('budget.remaining')}</TableHead>
                            <ActionsHead />
                          </TableRow>
                        </TableHeader>
                        <TableBody>
                          {view.categories.map((category) => {
                            const index = view.active.findIndex((c) => c.id === category.id);
                            const over = category.spent_cents > category.target_cents;
                            return (
                              <TableRow
                                key={category.id}
                                className={category.is_deleted ? 'spending-row--paused' : undefined}
                                aria-label={category.name}
                              >
                                <TableCell>
                                  {category.is_deleted ? (
                                    <>
                                      <span className="spending-name">{category.name}</span>{' '}
                                      <Badge>{t('budget.archivedCategory')}</Badge>
                                    </>
                                  ) : (
                                    <InlineTextEditor
                                      className="spending-name"
                                      value={category.name}
                                      label={`${t('budget.categoryName')}: ${category.name}`}
                                      onSave={(name) =>
                                        updateCategory.mutateAsync({ id: category.id, name, target_cents: null })
                                      }
                                    />
                                  )}
                                </TableCell>
                                <TableCell numeric>
                                  {category.is_deleted ? (
                                    '—'
                                  ) : (
                                    <InlineMoneyEditor
                                      className="budget__figure"
                                      value={category.target_cents}
                                      label={`${t('budget.monthlyTarget')}: ${category.name}`}
                                      onSave={(cents) =>
                                        updateCategory.mutateAsync({ id: category.id, name: null, target_cents: cents })
                                      }
                                      {...maskProps}
                                    />
                                  )}
                                </TableCell>
                                <TableCell numeric>
                                  <MoneyText className="budget__figure" cents={category.spent_cents} {...maskProps} />
                                </TableCell>
                                <TableCell>
                                  <div className="budget__standing">
                                    <Meter
                                      className={over ? 'budget__meter--over' : undefined}
                                      value={category.spent_cents}
                                      max={Math.max(category.target_cents, 1)}
                                      label={t('budget.categoryMeterLabel', { name: category.name })}
                                      valueText={t('budget.categoryMeterValue', {
                                        spent: money(category.spent_cents),
                                        target: money(category.target_cents),
                                      })}
                                    />
                                    <span className={over ? 'budget__over' : 'spending-sub'}>
                                      {category.is_deleted ? '' : standingText(category.target_cents, category.spent_cents)}
                                    </span>
                                  </div>
                                </TableCell>
                                <TableCell className="spending-actions">
                                  {!category.is_deleted && (
                                    <div className="budget__actions">
                                      <Button
                                        variant="ghost"
                                        size="icon-sm"
                                        disabled={index === 0}
                                        data-move-up={category.id}
                                        aria-label={t('budget.moveUp', { name: category.name })}
                                        onClick={() => move(view, index, -1)}
                                      >
                                        <ArrowUpIcon size={14} />
                                      </Button>
                                      <Button
                                        variant="ghost"
                                        size="icon-sm"
                                        disabled={index === view.active.length - 1}
                                        data-move-down={category.id}
                                        aria-label={t('budget.moveDown', { name: category.name })}
                                        onClick={() => move(view, index, 1)}
                                      >
                                        <ArrowDownIcon size={14} />
                                      </Button>
                                      <Button
                                        variant="ghost"
                                        size="sm"
                                        aria-label={`${t('budget.deleteCategory')}: ${category.name}`}
                                        onClick={() => setOpen({ kind: 'deleteCategory', category })}
                                      >
                                        {t('common.delete')}
                                      </Button>
                                    </div>
                                  )}
                                </TableCell>
                              </TableRow>
                            );
                          })}
                        </TableBody>
                        <TableFooter>
                          <TableRow>
                            <TableCell>{group.name}</TableCell>
                            <TableCell numeric>
                              <MoneyText className="budget__figure" cents={view.target_cents} {...maskProps} />
                            </TableCell>
                            <TableCell numeric>
                              <MoneyText className="budget__figure" cents={view.spent_cents} {...maskProps} />
                            </TableCell>
                            <TableCell>{standingText(view.target_cents, view.spent_cents)}</TableCell>
                            <TableCell />
                          </TableRow>
                        </TableFooter>
                      </Table>
                    </TableContainer>
                  ))}
              </section>
            );
          })}
        </>
      )}

      {open?.kind === 'group' && <GroupDialog onClose={close} />}
      {open?.kind === 'category' && <CategoryDialog group={open.group} onClose={close} />}
      <ConfirmDialog
        open={open?.kind === 'deleteCategory'}
        title={t('budget.deleteCategory')}
        description={
          open?.kind === 'deleteCategory' ? t('budget.deleteCategoryExplain', { name: open.category.name }) : ''
        }
        confirmLabel={t('budget.deleteCategory')}
        busy={deleteCategory.isPending}
        onConfirm={() => open?.kind === 'deleteCategory' && confirmDeleteCategory(open.category)}
        onCancel={close}
      />
      <ConfirmDialog
        open={open?.kind === 'deleteGroup'}
        title={t('budget.deleteGroupTitle')}
        description={open?.kind === 'deleteGroup' ? t('budget.deleteGroupExplain', { name: open.group.name }) : ''}
        confirmLabel={t('budget.deleteGroup')}
        busy={deleteGroup.isPending}
        onConfirm={() => open?.kind === 'deleteGroup' && confirmDeleteGroup(open.group)}
        onCancel={close}
      />
    </div>
  );
}
