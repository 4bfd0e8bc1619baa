// Choosing a picture for a project or the profile: the open dialog, the backend's check of the
// file, then the caller's own write. Only a path the dialog returned is ever sent.

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { openFileDialog } from '../shell/addons';
import { noFileDialogKey } from '../shell/errors';
import { useValidateProjectImage } from '../shell/queries/projects';

/** The label key for a refused check or write: by the refusal's field code, else `failedKey`. */
export function pictureRefusalKey(raw: unknown, refusalKeys: Readonly<Record<string, string>>, failedKey: string): string {
  const field = typeof raw === 'object' && raw !== null ? (raw as { field?: unknown }).field : undefined;
  return typeof field === 'string' && Object.hasOwn(refusalKeys, field) ? refusalKeys[field]! : failedKey;
}

export interface PicturePickerOptions {
  /** The dialog's name for the picture files it offers. */
  filterName: string;
  refusalKeys: Readonly<Record<string, string>>;
  failedKey: string;
  /** Stores the checked file; calls `onError` with the write's refusal. */
  store(file: string, onError: (raw: unknown) => void): void;
}

export function usePicturePicker({ filterName, refusalKeys, failedKey, store }: PicturePickerOptions) {
  const { t } = useTranslation();
  const validate = useValidateProjectImage();
  const [error, setError] = useState<string | null>(null);

  const pick = async () => {
    setError(null);
    let path: string | string[] | null;
    try {
      path = await openFileDialog({ multiple: false, filters: [{ name: filterName, extensions: ['png', 'jpg', 'jpeg'] }] });
    } catch (raw) {
      setError(t(noFileDialogKey(raw) ?? failedKey));
      return;
    }
    const file = Array.isArray(path) ? path[0] : path;
    if (!file) return;
    const fail = (raw: unknown) => setError(t(pictureRefusalKey(raw, refusalKeys, failedKey)));
    validate.mutate({ file_path: file }, { onSuccess: () => store(file, fail), onError: fail });
  };

  return { pick, checking: validate.isPending, error, setError };
}
