// How a refused write lands on a form: beside the field it names, or as the form's own failure.

import { flushSync } from 'react-dom';
import { normaliseError } from '../shell/errors';
import { stopAtRefusal } from '../ui';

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

/**
 * The one rule for text a field refuses (an amount, a date or a distance that does not read):
 * nothing is sent while one shows, the field takes the focus and its reason stays under it.
 * Amounts and dates say so as they are typed (`stopAtRefusal` finds them); a form that reads
 * its text only when it is sent (kilometres, months) draws the faults it found with `show` and
 * the first field marked invalid takes the focus. Answers whether anything was refused.
 */
export function stopAtFaults(form: HTMLElement, faults: object, show: () => void): boolean {
  if (stopAtRefusal(form)) return true;
  if (Object.keys(faults).length === 0) {
    show();
    return false;
  }
  flushSync(show);
  form.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
  return true;
}
