// How a refused write lands on a form: beside the field it names, or as the form's own failure.

import { normaliseError } from '../shell/errors';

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
