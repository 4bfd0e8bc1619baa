import { useTranslation } from 'react-i18next';
import { SearchIcon } from './icons';
import { quickChatKeyHint } from './shortcuts';

export function TopBar({ onOpenQuickChat }: { onOpenQuickChat: () => void }) {
  const { t } = useTranslation();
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
      {/* The profile menu takes this place. */}
      <div className="topbar__end" />
    </div>
  );
}
