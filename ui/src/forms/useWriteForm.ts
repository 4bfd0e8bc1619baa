import { useState } from 'react';
import { notify } from '../notices/notify';
import { writeRefusal } from './refusal';

export type FieldErrors<F extends string> = Partial<Record<F, string>>;

export interface WriteTexts<R> {
  /** The success notice, or a function that shows its own. */
  saved: string | ((result: R) => void);
  /** The failure notice when the refusal names no field of the form. */
  failed: string;
}

/**
 * The life of a form: its faults beside their fields, the check before
 * sending, and the answer of the write (a notice and the form closed, or the
 * refusal beside the field it names).
 */
export function useWriteForm<F extends string, R = unknown>(
  fields: readonly F[],
  texts: WriteTexts<R>,
  onDone: () => void,
) {
  const [errors, setErrors] = useState<FieldErrors<F>>({});
  const [busy, setBusy] = useState(false);
  const handlers = {
    onSuccess: (result: R) => {
      if (typeof texts.saved === 'string') notify.success(texts.saved);
      else texts.saved(result);
      onDone();
    },
    onError: (raw: unknown) => {
      const refusal = writeRefusal(raw, fields, texts.failed);
      if (refusal.field) setErrors({ [refusal.field]: refusal.message } as FieldErrors<F>);
      else notify.error(refusal.message);
    },
  };
  /** Shows the faults found; sends only when there are none. */
  const submit = (found: FieldErrors<F>, send: () => void) => {
    setErrors(found);
    if (Object.keys(found).length === 0) send();
  };
  /**
   * The same for a write made of several steps: shows the faults found; when
   * there are none, runs `save` (busy meanwhile, a second submit ignored) and
   * answers its end as one write. Settles to whether it was saved.
   */
  const submitSteps = (found: FieldErrors<F>, save: () => Promise<R>): Promise<boolean> => {
    if (busy) return Promise.resolve(false);
    let saved: Promise<boolean> = Promise.resolve(false);
    submit(found, () => {
      setBusy(true);
      saved = save().then(
        (result) => {
          setBusy(false);
          handlers.onSuccess(result);
          return true;
        },
        (raw: unknown) => {
          setBusy(false);
          handlers.onError(raw);
          return false;
        },
      );
    });
    return saved;
  };
  return { errors, handlers, submit, submitSteps, busy };
}
