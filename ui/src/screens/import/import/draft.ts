// The review of an imported statement as data: the saved draft, the rows the user edits, the
// groups of rows that need a category, the checks that gate the confirmation and the rows it sends.

import { readPreference, writePreference } from '../../../lib/preferences';
import { readTypedDate, toIsoDate } from '../../../ui/dates';
import { IMPORT_DRAFT_KEY } from '../../../shell/queries';
import type { ConfirmTransaction, FileDrop, ImportComplete, ParsedTransaction } from '../../../types';

/** Rows at or above this confidence count as already sorted. */
export const AUTO_CONFIDENCE = 0.8;
export const MAX_PASTE_BYTES = 20 * 1024 * 1024;

/** What the user changed on a parsed row. */
export interface FieldOverride {
  merchant?: string;
  amount_cents?: number;
  date?: string;
  budget_category_id?: number;
}

/** A row typed by hand, empty at first; `original` is the unreadable line it stands for. */
export interface ManualEntry {
  id: string;
  merchant: string;
  amount_cents: number;
  budget_category_id: number;
  date: string;
  original: string | null;
}

export interface ImportDraft {
  transactions: ParsedTransaction[];
  unreadable: string[];
  duplicateIndices: number[];
  fieldOverrides: Record<string, FieldOverride>;
  deselected: number[];
  manualEntries: ManualEntry[];
  savedAt: string;
  version: 1;
}

let manualSeq = 0;
export function newManualEntry(original: string | null = null): ManualEntry {
  manualSeq += 1;
  return { id: `m${Date.now().toString(36)}-${manualSeq}`, merchant: '', amount_cents: 0, budget_category_id: 0, date: '', original };
}

/** The review as it starts: every row checked but the duplicates; one manual row per unreadable line. */
export function draftFrom(result: ImportComplete, now = new Date()): ImportDraft {
  return {
    transactions: result.transactions,
    unreadable: result.unreadable,
    duplicateIndices: result.duplicate_indices,
    fieldOverrides: {},
    deselected: [...result.duplicate_indices],
    manualEntries: result.unreadable.map((line) => newManualEntry(line)),
    savedAt: now.toISOString(),
    version: 1,
  };
}

export function saveDraft(draft: ImportDraft): void {
  writePreference(IMPORT_DRAFT_KEY, JSON.stringify({ ...draft, savedAt: new Date().toISOString() }));
}

/** The saved draft when it is usable: version 1 with at least one transaction. */
export function loadDraft(): ImportDraft | null {
  const text = readPreference(IMPORT_DRAFT_KEY);
  if (!text) return null;
  try {
    const d = JSON.parse(text) as Partial<ImportDraft>;
    if (d.version !== 1 || !Array.isArray(d.transactions) || d.transactions.length === 0) return null;
    return {
      transactions: d.transactions,
      unreadable: Array.isArray(d.unreadable) ? d.unreadable : [],
      duplicateIndices: Array.isArray(d.duplicateIndices) ? d.duplicateIndices : [],
      fieldOverrides: d.fieldOverrides && typeof d.fieldOverrides === 'object' ? d.fieldOverrides : {},
      deselected: Array.isArray(d.deselected) ? d.deselected : [],
      manualEntries: Array.isArray(d.manualEntries) ? d.manualEntries : [],
      savedAt: typeof d.savedAt === 'string' ? d.savedAt : '',
      version: 1,
    };
  } catch {
    return null;
  }
}

/** Four, two and two digits. */
export const isIsoDate = (text: string) => /^\d{4}-\d{2}-\d{2}$/.test(text);

/**
 * The statement's date as the review holds it: written any way a date field reads ("Dec 5, 2026",
 * "5 déc. 2026", 2026/12/05), it is the day it names; anything else stays as it came, to be mended.
 */
export function statementDate(text: string): string {
  const read = readTypedDate(text);
  return read ? toIsoDate(read) : text;
}

/** A parsed row with the user's edits applied. */
export interface ReviewRow {
  index: number;
  merchant: string;
  amount_cents: number;
  date: string;
  categoryId: number;
  checked: boolean;
  sorted: boolean;
  duplicate: boolean;
  parsed: ParsedTransaction;
}

export function reviewRows(draft: ImportDraft): ReviewRow[] {
  const deselected = new Set(draft.deselected);
  const duplicates = new Set(draft.duplicateIndices);
  return draft.transactions.map((parsed, index) => {
    const o = draft.fieldOverrides[String(index)] ?? {};
    return {
      index,
      merchant: o.merchant ?? parsed.merchant,
      amount_cents: o.amount_cents ?? parsed.amount_cents,
      date: o.date ?? statementDate(parsed.date),
      categoryId: o.budget_category_id ?? parsed.suggested_category_id ?? 0,
      checked: !deselected.has(index),
      sorted: parsed.confidence >= AUTO_CONFIDENCE,
      duplicate: duplicates.has(index),
      parsed,
    };
  });
}

/** Rows that need a category, grouped by merchant (lower-cased, trimmed), in statement order. */
export function flaggedGroups(rows: ReviewRow[]): { key: string; rows: ReviewRow[] }[] {
  const groups = new Map<string, ReviewRow[]>();
  for (const row of rows) {
    if (row.sorted) continue;
    const key = row.parsed.merchant.trim().toLowerCase();
    const list = groups.get(key);
    if (list) list.push(row);
    else groups.set(key, [row]);
  }
  return [...groups].map(([key, list]) => ({ key, rows: list }));
}

const manualStarted = (m: ManualEntry) => m.merchant.trim() !== '';

export type ConfirmBlock = 'category' | 'date' | 'manual' | 'empty';

/** Why the confirmation cannot be sent yet, or null when it can. */
export function confirmBlock(draft: ImportDraft): ConfirmBlock | null {
  const checked = reviewRows(draft).filter((r) => r.checked);
  if (checked.some((r) => !(r.categoryId > 0))) return 'category';
  if (checked.some((r) => !isIsoDate(r.date))) return 'date';
  const manual = draft.manualEntries.filter(manualStarted);
  if (manual.some((m) => !(m.amount_cents > 0) || !(m.budget_category_id > 0) || !isIsoDate(m.date))) return 'manual';
  if (checked.length + manual.length === 0) return 'empty';
  return null;
}

/** The rows `confirm_import` receives: the checked rows in statement order, then the manual ones. */
export function confirmRows(draft: ImportDraft): ConfirmTransaction[] {
  const out: ConfirmTransaction[] = reviewRows(draft)
    .filter((r) => r.checked)
    .map((r) => ({ merchant: r.merchant, amount_cents: r.amount_cents, budget_category_id: r.categoryId, date: r.date }));
  for (const m of draft.manualEntries)
    if (manualStarted(m) && m.amount_cents > 0)
      out.push({ merchant: m.merchant, amount_cents: m.amount_cents, budget_category_id: m.budget_category_id, date: m.date });
  return out;
}

/** The clipboard image to paste: its extension, or why it is refused. */
export function pasteChoice(items: { kind: string; type: string; size?: number }[]):
  | { ok: true; index: number; extension: 'png' | 'jpg' }
  | { ok: false; reason: 'noImage' | 'unsupported' | 'tooLarge' } {
  const images = items.map((item, index) => ({ item, index })).filter(({ item }) => item.kind === 'file' && item.type.startsWith('image/'));
  if (images.length === 0) return { ok: false, reason: 'noImage' };
  const usable = images.find(({ item }) => ['image/png', 'image/jpeg', 'image/jpg'].includes(item.type));
  if (!usable) return { ok: false, reason: 'unsupported' };
  if ((usable.item.size ?? 0) > MAX_PASTE_BYTES) return { ok: false, reason: 'tooLarge' };
  return { ok: true, index: usable.index, extension: usable.item.type === 'image/png' ? 'png' : 'jpg' };
}

/**
 * What a drop on the desktop window gives the import: the path of the one local file dropped, or
 * why there is none. A payload of another shape counts as "other".
 */
export function dropChoice(drop: FileDrop | null | undefined):
  | { ok: true; path: string }
  | { ok: false; reason: 'folder' | 'several' | 'other' } {
  if (drop?.kind === 'file' && typeof drop.path === 'string' && drop.path !== '') return { ok: true, path: drop.path };
  if (drop?.kind === 'folder' || drop?.kind === 'several') return { ok: false, reason: drop.kind };
  return { ok: false, reason: 'other' };
}
