import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { Outlet, useNavigate, useRouterState } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { firstScreenDrawn } from '../lib/idle';
import { readPreference, writePreference } from '../lib/preferences';
import { useMediaQuery } from '../lib/useMediaQuery';
import { useRecurringEventReactions, useSignInEventReactions } from '../shell/queries/events';
import { appVersion } from '../shell/addons';
import { ValuesVisibilityProvider } from '../theme/valuesHidden';
import { deferred, useDeferred } from '../ui/deferred';
import { focusSurface, useFocusAfterNavigation } from './focus';
import { useQuickChatShortcut } from './shortcuts';
import './frame.css';

// The quick-chat panel and the update offer, with the message rendering they
// share, are fetched after the first screen is drawn.
const QuickChat = lazy(() => import('./QuickChat').then((module) => ({ default: module.QuickChat })));
const UpdateOffer = lazy(() => import('./update/UpdateOffer').then((module) => ({ default: module.UpdateOffer })));

const chromePart = deferred(() => import('./chrome'));

/**
 * Fetches the rail, the top bar and the module bar (with the menus they open). The root route
 * waits for it before any page but the picker, so those pages are drawn with them at once.
 */
export function loadChrome(): Promise<typeof import('./chrome')> {
  return chromePart.load();
}

/** The frame's parts once fetched; fetches them when a page needs them and they are not there. */
function useChrome(needed: boolean) {
  const loaded = useDeferred(chromePart);
  useEffect(() => {
    if (needed && !loaded) chromePart.load().catch(() => undefined);
  }, [needed, loaded]);
  return loaded;
}

export const RAIL_COLLAPSED_STORAGE_KEY = 'rail-collapsed';

/**
 * Below this width the rail shows its icons only, whatever the stored choice (which it keeps
 * for a wider window): a pinned rail would leave the pages too little room.
 */
export const NARROW_FRAME_QUERY = '(max-width: 1099px)';

/** The path of the page on screen (the address's path until the first page has resolved). */
export function useFramePath(): string {
  return useRouterState({ select: (s) => (s.resolvedLocation ?? s.location).pathname });
}

/** The backend's start-up and sign-in events; mounted on every page, the picker included. */
function FrameListeners() {
  const navigate = useNavigate();
  useRecurringEventReactions();
  useSignInEventReactions(() => navigate({ to: '/' }));
  return null;
}

function SkipLink() {
  const { t } = useTranslation();
  return (
    <a
      className="skip-link"
      href="#surface-heading"
      onClick={(e) => {
        // Following the fragment would put it in the address; move the focus instead.
        e.preventDefault();
        requestAnimationFrame(() => focusSurface());
      }}
    >
      {t('shell.skipToContent')}
    </a>
  );
}

/** Asks the shell once for the application's version; empty until (and unless) it answers. */
function useAppVersion(ask: boolean): string {
  const [version, setVersion] = useState('');
  const asked = useRef(false);
  useEffect(() => {
    if (!ask || asked.current) return;
    asked.current = true;
    appVersion().then(setVersion, () => {});
  }, [ask]);
  return version;
}

export function Frame() {
  const pathname = useFramePath();
  const onPicker = pathname === '/picker';
  const edgeToEdge = onPicker || pathname.startsWith('/ai/');

  const [collapsed, setCollapsed] = useState(() => readPreference(RAIL_COLLAPSED_STORAGE_KEY) === 'true');
  // Written at start too, so the stored text is always "true" or "false".
  useEffect(() => writePreference(RAIL_COLLAPSED_STORAGE_KEY, String(collapsed)), [collapsed]);

  const narrow = useMediaQuery(NARROW_FRAME_QUERY);

  const [quickChatOpen, setQuickChatOpen] = useState(false);
  const toggleQuickChat = useCallback(() => setQuickChatOpen((open) => !open), []);
  // The panel's place is above the frame's pages; the picker has none.
  useEffect(() => {
    if (onPicker) setQuickChatOpen(false);
  }, [onPicker]);

  useQuickChatShortcut(!onPicker, toggleQuickChat);
  useFocusAfterNavigation(pathname);
  const version = useAppVersion(!onPicker);
  const parts = useChrome(!onPicker);
  // Any page but the picker is the first screen once the frame is drawn around it.
  const framed = Boolean(parts) && !onPicker;
  useEffect(() => {
    if (framed) firstScreenDrawn();
  }, [framed]);
  const { Rail, TopBar, ModuleNav } = (!onPicker && parts) || {};

  return (
    <div className={`frame${onPicker ? ' frame--picker' : ''}`}>
      <SkipLink />
      {Rail && (
        <Rail
          pathname={pathname}
          collapsed={collapsed || narrow}
          onToggleCollapsed={() => setCollapsed((c) => !c)}
          version={version}
        />
      )}
      <div className="frame__column">
        {TopBar && <TopBar onOpenQuickChat={() => setQuickChatOpen(true)} />}
        {ModuleNav && <ModuleNav pathname={pathname} />}
        <main
          id="surface-main"
          tabIndex={-1}
          className={`surface${edgeToEdge ? ' surface--edge' : ''}${onPicker ? '' : ' surface--bordered'}`}
        >
          <div className={edgeToEdge ? 'surface__fill' : 'surface__content'}>
            <Outlet />
          </div>
        </main>
      </div>
      {/* Mounted while the frame shows it, so its conversation outlives closing the panel. */}
      {!onPicker && (
        <Suspense fallback={null}>
          <QuickChat open={quickChatOpen} onClose={() => setQuickChatOpen(false)} />
          <UpdateOffer />
        </Suspense>
      )}
      <FrameListeners />
    </div>
  );
}

/** The root route's component: the frame, with the hidden-amounts switch it offers. */
export function FrameRoot() {
  return (
    <ValuesVisibilityProvider>
      <Frame />
    </ValuesVisibilityProvider>
  );
}
