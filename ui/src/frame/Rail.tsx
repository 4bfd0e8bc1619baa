import { useRef, useState, type FocusEvent, type ReactNode } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { changeLanguage, t as translate, useLanguage } from '../i18n';
import { railToggleLabelKey, railToggleTarget } from '../i18n/language';
import { openUrl } from '../shell/addons';
import { THEME_CHOICES, useTheme, type ThemeChoice } from '../theme/theme';
import { useValuesHidden } from '../theme/valuesHidden';
import {
  CarIcon,
  CoffeeIcon,
  EyeIcon,
  EyeOffIcon,
  GearIcon,
  GlobeIcon,
  MonitorIcon,
  MoonIcon,
  RobotIcon,
  SunIcon,
  WalletIcon,
} from './icons';
import { RAIL_MODULES, isModuleActive, isSettingsActive, type ModuleId } from './navigation';

/** The maker's page on a tipping service, opened in the system browser. */
export const DONATION_URL = 'https://buymeacoffee.com/pelvaro';

const MODULE_ICONS: Record<ModuleId, () => ReactNode> = {
  finance: () => <WalletIcon />,
  car: () => <CarIcon />,
  ai: () => <RobotIcon />,
};

const THEME_DISPLAY: Record<ThemeChoice, { labelKey: string; icon: () => ReactNode }> = {
  light: { labelKey: 'sidebar.light', icon: () => <SunIcon /> },
  dark: { labelKey: 'sidebar.dark', icon: () => <MoonIcon /> },
  system: { labelKey: 'sidebar.system', icon: () => <MonitorIcon /> },
};

/** The choice after `current` in the cycle light, dark, system. */
export function nextThemeChoice(current: string): ThemeChoice {
  const index = (THEME_CHOICES as readonly string[]).indexOf(current);
  return THEME_CHOICES[(index + 1) % THEME_CHOICES.length]!;
}

/**
 * Whether focus arriving at `el` comes from the keyboard. A pointer press
 * focuses buttons and links in some engines; that must not pin the rail open.
 */
function isKeyboardFocus(el: Element): boolean {
  try {
    return el.matches(':focus-visible');
  } catch {
    return true;
  }
}

export interface RailProps {
  pathname: string;
  collapsed: boolean;
  onToggleCollapsed: () => void;
  /** Empty while the shell has not told it. */
  version: string;
}

export function Rail({ pathname, collapsed, onToggleCollapsed, version }: RailProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { hidden, toggleHidden } = useValuesHidden();
  const { choice, setChoice } = useTheme();
  const [hovered, setHovered] = useState(false);
  const [focusInside, setFocusInside] = useState(false);
  const [announcement, setAnnouncement] = useState('');
  const rail = useRef<HTMLElement>(null);
  const expanded = !collapsed || hovered || focusInside;

  const onFocus = (e: FocusEvent) => {
    if (isKeyboardFocus(e.target)) setFocusInside(true);
  };
  const onBlur = (e: FocusEvent) => {
    const next = e.relatedTarget;
    // Focus that goes nowhere (the window lost it) has not left the rail.
    if (next instanceof Node && !rail.current?.contains(next)) setFocusInside(false);
  };

  const switchLanguage = async () => {
    await changeLanguage(railToggleTarget(language));
    // Read after the change, so the sentence is in the new language.
    setAnnouncement(translate('shell.languageChanged'));
  };

  const openDonationPage = () => {
    openUrl(DONATION_URL).catch(() => {
      // Nothing to tell: the page is a courtesy.
    });
  };

  const theme = THEME_DISPLAY[choice];

  // The slot holds the rail's place in the row: as wide as the rail when it is pinned open, narrow
  // otherwise, so a rail widened by the pointer or the focus lies over the page instead of pushing it.
  return (
    <div className={`rail-slot${collapsed ? '' : ' rail-slot--pinned'}`}>
      <aside
        ref={rail}
        className={`rail${expanded ? ' rail--expanded' : ''}${expanded && collapsed ? ' rail--over' : ''}`}
        data-expanded={expanded}
        onPointerEnter={() => setHovered(true)}
        onPointerLeave={() => setHovered(false)}
        onFocus={onFocus}
        onBlur={onBlur}
      >
        <button
          type="button"
          className="rail__head"
          aria-label={t(collapsed ? 'sidebar.expandSidebar' : 'sidebar.collapseSidebar')}
          aria-expanded={expanded}
          onClick={onToggleCollapsed}
        >
          <span className="rail__logo" aria-hidden="true">
            <span className="rail__logo-mark">T</span>
            <span className="rail__logo-rest rail__label">avio</span>
          </span>
        </button>

        <nav className="rail__modules" aria-label={t('sidebar.moduleNav')}>
          {RAIL_MODULES.map((m) => {
            const active = isModuleActive(m.id, pathname);
            return (
              <Link
                key={m.id}
                to={m.to}
                activeOptions={{ exact: true }}
                className={`rail__item${active ? ' is-active' : ''}`}
                aria-current={active ? 'page' : undefined}
              >
                {MODULE_ICONS[m.id]()}
                <span className="rail__label">{t(m.labelKey)}</span>
              </Link>
            );
          })}
        </nav>

        <div className="rail__bottom">
          <button type="button" className="rail__item" onClick={toggleHidden}>
            {hidden ? <EyeOffIcon /> : <EyeIcon />}
            <span className="rail__label">{t(hidden ? 'sidebar.showValues' : 'sidebar.hideValues')}</span>
          </button>
          <button type="button" className="rail__item" onClick={() => setChoice(nextThemeChoice(choice))}>
            {theme.icon()}
            <span className="rail__label">{t(theme.labelKey)}</span>
          </button>
          <button type="button" className="rail__item" onClick={() => void switchLanguage()}>
            <GlobeIcon />
            <span className="rail__label">{t(railToggleLabelKey(language))}</span>
          </button>
          <Link
            to="/settings"
            activeOptions={{ exact: true }}
            className={`rail__item${isSettingsActive(pathname) ? ' is-active' : ''}`}
            aria-current={isSettingsActive(pathname) ? 'page' : undefined}
          >
            <GearIcon />
            <span className="rail__label">{t('sidebar.settings')}</span>
          </Link>
          <button type="button" className="rail__item" onClick={openDonationPage}>
            <CoffeeIcon className="rail__coffee" />
            <span className="rail__label">{t('sidebar.buyMeACoffee')}</span>
          </button>
          {/* Kept in place while narrow, so the controls above it never move. */}
          {version !== '' && <p className="rail__version rail__label">v{version}</p>}
        </div>

        <div className="ui-sr-only" role="status" aria-live="polite">
          {announcement}
        </div>
      </aside>
    </div>
  );
}
