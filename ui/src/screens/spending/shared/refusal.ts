// How a refused write lands on a form: beside the field it names, or as the form's own failure.

import { normaliseError } from '../../../shell/errors';

/** A refused write: the form field it names (when the form shows that field) and its text. */
export interface WriteRefusal {
  field: string | null;
  message: string;
}

/**
 * Reads the backend's answer to a failed write. A validation error that names a
 * field the form shows goes beside that field; anything else is the form's own
 * failure text.
 */
export function writeRefusal(raw: unknown, fields: readonly string[], fallback: string): WriteRefusal {
  const error = normaliseError(raw);
  const field = typeof raw === 'object' && raw !== null ? (raw as { field?: unknown }).field : undefined;
  if (error.type === 'validation' && typeof field === 'string' && fields.includes(field) && error.message) {
    return { field, message: error.message };
  }
  return { field: null, message: fallback };
}

/** The day of a recurring item as typed: the dictionary key of its fault, or null when it is 1 to 31. */
export function dayFault(text: string): 'recurring.dayRequired' | 'recurring.dayRange' | null {
  const trimmed = text.trim();
  if (trimmed === '') return 'recurring.dayRequired';
  if (!/^\d+$/.test(trimmed) || Number(trimmed) < 1 || Number(trimmed) > 31) return 'recurring.dayRange';
  return null;
}

/** Today when it lies in the month on view, else the month's first day ("YYYY-MM-DD"). */
export function defaultEntryDate(year: number, month: number, now: Date = new Date()): string {
  const key = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}`;
  if (now.getFullYear() === year && now.getMonth() + 1 === month) {
    return `${key}-${String(now.getDate()).padStart(2, '0')}`;
  }
  return `${key}-01`;
}
