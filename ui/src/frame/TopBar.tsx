import { useTranslation } from 'react-i18next';
import { useValuesHidden } from '../theme/valuesHidden';
import { EyeOffIcon, SearchIcon } from './icons';
import { ProfileMenu } from './ProfileMenu';
import { quickChatKeyHint } from './shortcuts';

export function TopBar({ onOpenQuickChat }: { onOpenQuickChat: () => void }) {
  const { t } = useTranslation();
  const { hidden } = useValuesHidden();
  return (
    <div className="topbar">
      <div className="topbar__centre">
        <button
          type="button"
          className="topbar__trigger"
          aria-label={t('topbar.searchAriaLabel')}
          onClick={onOpenQuickChat}
        >
          <SearchIcon size={16} />
          <span className="topbar__placeholder">{t('topbar.searchPlaceholder')}</span>
          <kbd className="topbar__hint">{quickChatKeyHint()}</kbd>
        </button>
      </div>
      {/* The profile menu, after the notice that amounts are hidden. */}
      <div className="topbar__end">
        {hidden && (
          <span className="topbar__masked">
            <EyeOffIcon size={16} />
            {t('shell.amountsHidden')}
          </span>
        )}
        <ProfileMenu />
      </div>
    </div>
  );
}
