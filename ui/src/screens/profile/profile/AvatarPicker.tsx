import { useTranslation } from 'react-i18next';
import { AvatarImage } from '../../../frame/AvatarImage';
import { usePicturePicker } from '../../../forms/usePicturePicker';
import { useSetUserAvatar, useUserAvatar } from '../../../shell/queries/auth';
import { Button } from '../../../ui';

/** The refusal codes of a picked picture, in the profile's own words. */
const REFUSAL_KEYS: Record<string, string> = {
  project_image_unsupported_type: 'profile.avatar.unsupportedType',
  project_image_empty: 'profile.avatar.empty',
  project_image_too_large: 'profile.avatar.tooLarge',
  project_image_unreadable: 'profile.avatar.unreadable',
  project_image_content_mismatch: 'profile.avatar.contentMismatch',
  project_image_dimensions: 'profile.avatar.dimensions',
  user_avatar_unprocessable: 'profile.avatar.unprocessable',
};

/** The picture with its add or change button: picked in the open dialog, checked, then stored. */
export function AvatarPicker({ name }: { name: string }) {
  const { t } = useTranslation();
  const avatar = useUserAvatar();
  const setAvatar = useSetUserAvatar();
  const { pick, checking, error } = usePicturePicker({
    filterName: t('profile.avatar.filterName'),
    refusalKeys: REFUSAL_KEYS,
    failedKey: 'profile.avatar.saveFailed',
    store: (file, onError) => setAvatar.mutate({ file_path: file }, { onError }),
  });
  const busy = checking || setAvatar.isPending;

  return (
    <div className="profile__avatar" data-testid="profile-avatar">
      <AvatarImage avatar={avatar.data} size={72} alt={t('profile.avatar.alt', { name })} />
      <div className="profile__avatar-text">
        <span className="profile__avatar-label">{t('profile.avatar.label')}</span>
        <span className="profile__avatar-hint" id="profile-avatar-hint">
          {t('profile.avatar.hint')}
        </span>
        <div>
          <Button
            type="button"
            variant="outline"
            size="sm"
            disabled={busy}
            aria-describedby={error ? 'profile-avatar-hint profile-avatar-error' : 'profile-avatar-hint'}
            onClick={() => void pick()}
          >
            {busy ? t('profile.avatar.uploading') : avatar.data ? t('profile.avatar.replaceAction') : t('profile.avatar.addAction')}
          </Button>
        </div>
        {error && (
          <p id="profile-avatar-error" className="profile__error" role="alert">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}
