import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pictureRefusalKey, usePicturePicker } from '../../../forms/usePicturePicker';
import { useRemoveProjectImage, useSetProjectImage } from '../../../shell/queries';
import type { Project } from '../../../types';
import { Button, ConfirmDialog } from '../../../ui';

/** The refusal codes of the picture checks, and "project_id" for a project that is gone. */
const REFUSAL_KEYS: Record<string, string> = {
  project_image_unsupported_type: 'projects.image.unsupportedType',
  project_image_unreadable: 'projects.image.unreadable',
  project_image_empty: 'projects.image.empty',
  project_image_too_large: 'projects.image.tooLarge',
  project_image_content_mismatch: 'projects.image.contentMismatch',
  project_image_dimensions: 'projects.image.dimensions',
  project_id: 'projects.image.projectUnavailable',
};

export const imageRefusalKey = (raw: unknown) => pictureRefusalKey(raw, REFUSAL_KEYS, 'projects.image.saveFailed');

/** Picks a picture in the open dialog, checks it and stores it; or removes the picture. */
export function ProjectImageButton({ project, hasImage }: { project: Project; hasImage: boolean }) {
  const { t } = useTranslation();
  const setImage = useSetProjectImage();
  const remove = useRemoveProjectImage();
  const { pick, checking, error, setError } = usePicturePicker({
    filterName: t('projects.image.filterName'),
    refusalKeys: REFUSAL_KEYS,
    failedKey: 'projects.image.saveFailed',
    store: (file, onError) => setImage.mutate({ project_id: project.id, file_path: file }, { onError }),
  });
  const [confirming, setConfirming] = useState(false);
  const busy = checking || setImage.isPending || remove.isPending;
  const errorId = `project-${project.id}-image-error`;

  return (
    <>
      <Button size="sm" variant="outline" disabled={busy} aria-describedby={error ? errorId : undefined} onClick={() => void pick()}>
        {hasImage ? t('projects.image.replaceLabel') : t('projects.image.addLabel')}
      </Button>
      {hasImage && (
        <Button size="sm" variant="ghost" disabled={busy} onClick={() => setConfirming(true)}>
          {t('projects.image.removeAction')}
        </Button>
      )}
      {error && (
        <p id={errorId} className="ui-field__error projects__image-error" role="alert">
          {error}
        </p>
      )}
      <ConfirmDialog
        open={confirming}
        title={t('projects.image.removeTitle')}
        description={t('projects.image.removeDescription')}
        confirmLabel={t('projects.image.removeAction')}
        busy={remove.isPending}
        onConfirm={() =>
          remove.mutate(
            { project_id: project.id },
            { onSuccess: () => setConfirming(false), onError: () => setError(t('projects.image.saveFailed')) },
          )
        }
        onCancel={() => setConfirming(false)}
      />
    </>
  );
}
