import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useCreateBudgetCategory, useCreateBudgetGroup } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { ProposedCategory } from '../../../types';
import {
  Alert,
  AlertDescription,
  AlertTitle,
  Badge,
  Button,
  Checkbox,
  DatePicker,
  Input,
  MoneyInput,
  stopAtRefusal,
  MoneyText,
  parseIsoDate,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { CategoryPicker, type CategoryChoices } from './CategoryPicker';
import {
  confirmBlock,
  confirmRows,
  flaggedGroups,
  isIsoDate,
  newManualEntry,
  reviewRows,
  type FieldOverride,
  type ImportDraft,
  type ManualEntry,
  type ReviewRow,
} from './draft';

const BLOCK_KEYS = {
  category: 'import.confirmBlockedCategory',
  date: 'import.confirmBlockedDate',
  manual: 'import.confirmBlockedManual',
  empty: 'import.confirmBlockedEmpty',
} as const;

export interface ReviewPanelProps {
  draft: ImportDraft;
  choices: CategoryChoices;
  onChange: (draft: ImportDraft) => void;
  onConfirm: () => void;
  onDiscard: () => void;
  confirming: boolean;
  commitFailed: string | null;
}

/** The parsed rows to check: those needing a category (grouped by merchant), the sorted ones, the rows typed by hand. */
export function ReviewPanel({ draft, choices, onChange, onConfirm, onDiscard, confirming, commitFailed }: ReviewPanelProps) {
  const { t } = useTranslation();
  const rows = reviewRows(draft);
  const groups = flaggedGroups(rows);
  const sorted = rows.filter((r) => r.sorted);
  const block = confirmBlock(draft);
  const sending = confirmRows(draft);
  const [groupChoice, setGroupChoice] = useState<Record<string, number>>({});

  const override = (index: number, change: FieldOverride) =>
    onChange({
      ...draft,
      fieldOverrides: { ...draft.fieldOverrides, [String(index)]: { ...draft.fieldOverrides[String(index)], ...change } },
    });
  const toggle = (indices: number[], on: boolean) => {
    const off = new Set(draft.deselected);
    for (const i of indices) {
      if (on) off.delete(i);
      else off.add(i);
    }
    onChange({ ...draft, deselected: [...off].sort((a, b) => a - b) });
  };
  const applyToGroup = (key: string, members: ReviewRow[]) => {
    const id = groupChoice[key];
    if (!id) {
      notify.info(t('import.groupPickFirst'));
      return;
    }
    const fieldOverrides = { ...draft.fieldOverrides };
    for (const r of members) fieldOverrides[String(r.index)] = { ...fieldOverrides[String(r.index)], budget_category_id: id };
    onChange({ ...draft, fieldOverrides });
    notify.success(t('import.groupApplied', { count: members.length }));
  };
  const setManual = (id: string, change: Partial<ManualEntry>) =>
    onChange({ ...draft, manualEntries: draft.manualEntries.map((m) => (m.id === id ? { ...m, ...change } : m)) });

  const allChecked = rows.length > 0 && rows.every((r) => r.checked);
  const duplicates = draft.duplicateIndices.length;

  return (
    <section className="import__review" aria-labelledby="import-review-heading">
      <div className="import__review-head">
        <h2 id="import-review-heading" className="import__heading">
          {t('import.reviewHeading', { count: rows.length })}
        </h2>
        <p className="import__sub">
          {groups.length === 0 ? t('import.reviewSubheadingAllSorted') : t('import.reviewSubheading')}
        </p>
      </div>

      {duplicates > 0 && (
        <Alert variant="caution">
          <AlertDescription>{t('import.duplicatesUncheckedNotice', { count: duplicates })}</AlertDescription>
        </Alert>
      )}

      <TableContainer>
        <Table className="import__table">
          <caption className="ui-sr-only">{t('import.reviewHeading', { count: rows.length })}</caption>
          <TableHeader>
            <TableRow>
              <TableHead className="import__check">
                <Checkbox
                  aria-label={t('import.selectAll')}
                  checked={allChecked}
                  indeterminate={!allChecked && rows.some((r) => r.checked)}
                  onCheckedChange={() => toggle(rows.map((r) => r.index), !allChecked)}
                />
              </TableHead>
              <TableHead>{t('common.date')}</TableHead>
              <TableHead>{t('expenses.merchant')}</TableHead>
              <TableHead>{t('common.category')}</TableHead>
              <TableHead numeric>{t('common.amount')}</TableHead>
              <TableHead>{t('import.rowStatus')}</TableHead>
            </TableRow>
          </TableHeader>
          {groups.length > 0 && (
            <TableBody>
              <TableRow className="import__section-row">
                <TableCell colSpan={6}>
                  <h3 className="import__section">{t('import.needsReview')}</h3>
                </TableCell>
              </TableRow>
              {groups.map(({ key, rows: members }) => (
                <GroupRows
                  key={key}
                  members={members}
                  choices={choices}
                  groupValue={groupChoice[key] ?? 0}
                  onGroupValue={(id) => setGroupChoice({ ...groupChoice, [key]: id })}
                  onApply={() => applyToGroup(key, members)}
                  onOverride={override}
                  onToggle={toggle}
                />
              ))}
            </TableBody>
          )}
          {sorted.length > 0 && (
            <TableBody>
              <TableRow className="import__section-row">
                <TableCell colSpan={6}>
                  <h3 className="import__section">{t('import.rowSorted')}</h3>
                  <p className="import__hint">{t('import.autoCategorizedHint')}</p>
                </TableCell>
              </TableRow>
              {sorted.map((row) => (
                <RowView key={row.index} row={row} choices={choices} onOverride={override} onToggle={toggle} />
              ))}
            </TableBody>
          )}
        </Table>
      </TableContainer>

      <ManualEntries
        entries={draft.manualEntries}
        choices={choices}
        onChange={setManual}
        onAdd={() => onChange({ ...draft, manualEntries: [...draft.manualEntries, newManualEntry()] })}
        onRemove={(id) => onChange({ ...draft, manualEntries: draft.manualEntries.filter((m) => m.id !== id) })}
      />

      {commitFailed !== null && (
        <Alert variant="over">
          <AlertTitle>{t('import.commitFailedTitle')}</AlertTitle>
          <AlertDescription>
            {commitFailed || t('import.commitFailedBody')}
          </AlertDescription>
        </Alert>
      )}

      <div className="import__footer">
        <div className="import__notes">
          <p>{t('import.rememberLine')}</p>
          <p>{t('import.draftKeptNote')}</p>
          {block && (
            <p id="import-confirm-block" className="import__block">
              {t(BLOCK_KEYS[block])}
            </p>
          )}
        </div>
        <div className="import__actions">
          <Button variant="ghost" onClick={onDiscard} disabled={confirming}>
            {t('import.draftDiscard')}
          </Button>
          <Button
            onClick={(event) => {
              // A refused amount or date is not the one held: it is mended before anything is imported.
              if (!stopAtRefusal(event.currentTarget.closest('.import__review') ?? document)) onConfirm();
            }}
            disabled={block !== null || confirming}
            aria-describedby={block ? 'import-confirm-block' : undefined}
          >
            {confirming
              ? t('import.importing')
              : commitFailed !== null
                ? t('import.commitRetry')
                : t('import.confirmButton', { count: sending.length })}
          </Button>
        </div>
      </div>
    </section>
  );
}

function GroupRows({
  members,
  choices,
  groupValue,
  onGroupValue,
  onApply,
  onOverride,
  onToggle,
}: {
  members: ReviewRow[];
  choices: CategoryChoices;
  groupValue: number;
  onGroupValue: (id: number) => void;
  onApply: () => void;
  onOverride: (index: number, change: FieldOverride) => void;
  onToggle: (indices: number[], on: boolean) => void;
}) {
  const { t } = useTranslation();
  const merchant = members[0]!.parsed.merchant;
  return (
    <>
      {members.length > 1 && (
        <TableRow className="import__group-row">
          <TableCell colSpan={6}>
            <div className="import__group">
              <span className="import__group-name">{t('import.groupHeading', { merchant: merchant.trim() })}</span>
              <span className="import__group-count">{members.length}</span>
              <CategoryPicker
                choices={choices}
                value={groupValue}
                onChange={onGroupValue}
                label={t('import.groupCategoryLabel', { merchant: merchant.trim() })}
              />
              <Button size="sm" variant="outline" onClick={onApply}>
                {t('import.groupApply')}
              </Button>
            </div>
          </TableCell>
        </TableRow>
      )}
      {members.map((row) => (
        <RowView key={row.index} row={row} choices={choices} onOverride={onOverride} onToggle={onToggle} />
      ))}
    </>
  );
}

function RowView({
  row,
  choices,
  onOverride,
  onToggle,
}: {
  row: ReviewRow;
  choices: CategoryChoices;
  onOverride: (index: number, change: FieldOverride) => void;
  onToggle: (indices: number[], on: boolean) => void;
}) {
  const { t } = useTranslation();
  const { hidden, maskProps } = useValuesHidden();
  // A date the statement gave another way is shown as it came, read or refused like a typed one.
  const dateIso = parseIsoDate(row.date) !== null;
  const dateBad = row.checked && row.date.trim() === '';
  const needsCategory = row.checked && !(row.categoryId > 0);
  const dateError = `import-row-${row.index}-date`;
  const proposal = row.parsed.propose_category;
  return (
    <TableRow selected={row.checked} data-row={row.index}>
      <TableCell className="import__check">
        <Checkbox
          aria-label={`${t('import.select')}: ${row.merchant}`}
          checked={row.checked}
          onCheckedChange={(on) => onToggle([row.index], on === true)}
        />
      </TableCell>
      <TableCell className="import__date">
        <DatePicker
          id={`import-row-${row.index}-date-field`}
          aria-label={`${t('common.date')}: ${row.merchant}`}
          value={dateIso ? row.date : ''}
          initialText={dateIso ? undefined : row.date}
          placeholder={t('common.pickADate')}
          invalid={dateBad}
          aria-describedby={dateBad ? dateError : undefined}
          onChange={(date) => onOverride(row.index, { date })}
        />
        {dateBad && (
          <p id={dateError} className="import__field-error">
            {t('import.manualDateRequired')}
          </p>
        )}
      </TableCell>
      <TableCell className="import__merchant">
        <Input
          aria-label={`${t('expenses.merchant')}: ${row.parsed.merchant}`}
          value={row.merchant}
          onChange={(e) => onOverride(row.index, { merchant: e.target.value })}
        />
      </TableCell>
      <TableCell>
        <CategoryPicker
          choices={choices}
          value={row.categoryId}
          onChange={(id) => onOverride(row.index, { budget_category_id: id })}
          label={`${t('common.category')}: ${row.merchant}`}
          invalid={needsCategory}
        />
        {proposal && !(row.categoryId > 0) && (
          <Proposal
            proposal={proposal}
            groups={choices.groups}
            onCreated={(id) => onOverride(row.index, { budget_category_id: id })}
          />
        )}
      </TableCell>
      <TableCell numeric>
        {hidden ? (
          <MoneyText cents={row.amount_cents} {...maskProps} />
        ) : (
          <MoneyInput
            aria-label={`${t('common.amount')}: ${row.merchant}`}
            value={row.amount_cents}
            onChange={(cents) => onOverride(row.index, { amount_cents: cents })}
          />
        )}
      </TableCell>
      <TableCell>
        {row.duplicate ? (
          <Badge variant="caution" title={t('import.possibleDuplicateWarning')}>
            {t('import.possibleDuplicate')}
          </Badge>
        ) : row.categoryId > 0 ? (
          <Badge variant="good">{t('import.rowSorted')}</Badge>
        ) : (
          <Badge variant="outline">{t('import.rowNeedsCategory')}</Badge>
        )}
      </TableCell>
    </TableRow>
  );
}

/** The AI's proposed category, created on request (its new group first when it names no existing one). */
function Proposal({
  proposal,
  groups,
  onCreated,
}: {
  proposal: ProposedCategory;
  groups: CategoryChoices['groups'];
  onCreated: (id: number) => void;
}) {
  const { t } = useTranslation();
  const createGroup = useCreateBudgetGroup();
  const createCategory = useCreateBudgetCategory();
  const [busy, setBusy] = useState(false);
  const name = proposal.name.trim();
  const existing = proposal.group_id && proposal.group_id > 0 ? groups.find((g) => g.id === proposal.group_id) : undefined;
  const text =
    proposal.group_id && proposal.group_id > 0
      ? existing
        ? t('import.proposedCategoryInGroup', { category: name, group: existing.name })
        : t('import.proposedCategory', { category: name })
      : proposal.group_name?.trim()
        ? t('import.proposedCategoryNewGroup', { category: name, group: proposal.group_name.trim() })
        : t('import.proposedCategory', { category: name });
  const create = async () => {
    setBusy(true);
    try {
      let groupId = proposal.group_id ?? 0;
      if (!(groupId > 0)) {
        const group = await createGroup.mutateAsync({ name: proposal.group_name?.trim() || name });
        groupId = group.id;
      }
      const category = await createCategory.mutateAsync({ group_id: groupId, name, target_cents: 100 });
      notify.success(t('import.createCategorySuccess', { name }));
      onCreated(category.id);
    } catch {
      notify.error(t('import.createCategoryError'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="import__proposal">
      <span>{text}</span>
      <Button size="xs" variant="outline" disabled={busy} onClick={() => void create()}>
        {t('import.createCategoryButton')}
      </Button>
    </div>
  );
}

function ManualEntries({
  entries,
  choices,
  onChange,
  onAdd,
  onRemove,
}: {
  entries: ManualEntry[];
  choices: CategoryChoices;
  onChange: (id: string, change: Partial<ManualEntry>) => void;
  onAdd: () => void;
  onRemove: (id: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="import__manual">
      {entries.length > 0 && (
        <>
          <p className="import__hint">{t('import.unreadableInvite')}</p>
          <ul className="import__manual-list">
            {entries.map((m, n) => {
              const started = m.merchant.trim() !== '';
              const label = (what: string) => `${what} (${n + 1})`;
              return (
                <li key={m.id} className="import__manual-row">
                  {m.original && <p className="import__original">{t('import.unreadableOriginal', { text: m.original })}</p>}
                  <div className="import__manual-fields">
                    <Input
                      aria-label={label(t('expenses.merchant'))}
                      value={m.merchant}
                      placeholder={t('expenses.merchant')}
                      onChange={(e) => onChange(m.id, { merchant: e.target.value })}
                    />
                    <div>
                      <DatePicker
                        id={`import-manual-${m.id}-date`}
                        aria-label={label(t('common.date'))}
                        value={m.date}
                        placeholder={t('common.pickADate')}
                        invalid={started && !isIsoDate(m.date)}
                        onChange={(date) => onChange(m.id, { date })}
                      />
                    </div>
                    <CategoryPicker
                      choices={choices}
                      value={m.budget_category_id}
                      onChange={(id) => onChange(m.id, { budget_category_id: id })}
                      label={label(t('common.category'))}
                      invalid={started && !(m.budget_category_id > 0)}
                    />
                    <MoneyInput
                      aria-label={label(t('common.amount'))}
                      value={m.amount_cents}
                      invalid={started && !(m.amount_cents > 0)}
                      onChange={(cents) => onChange(m.id, { amount_cents: cents })}
                    />
                    <Button size="sm" variant="ghost" onClick={() => onRemove(m.id)}>
                      {t('common.delete')}
                    </Button>
                  </div>
                  {manualProblem(m) && <p className="import__field-error">{t(manualProblem(m)!)}</p>}
                </li>
              );
            })}
          </ul>
        </>
      )}
      <Button variant="outline" size="sm" onClick={onAdd}>
        {t('import.addManually')}
      </Button>
    </div>
  );
}

/** What a manual row still lacks, as a dictionary key; an untouched row lacks nothing yet. */
function manualProblem(m: ManualEntry): string | null {
  if (m.merchant.trim() === '')
    return m.amount_cents > 0 || m.budget_category_id > 0 || m.date.trim() !== '' ? 'import.manualMerchantRequired' : null;
  if (!(m.amount_cents > 0)) return 'import.manualAmountRequired';
  if (!(m.budget_category_id > 0)) return 'import.manualCategoryRequired';
  // The date field reads every written form and reports only a date it read.
  if (!isIsoDate(m.date)) return 'import.manualDateRequired';
  return null;
}
