// The quick chat's keyboard shortcut: Command-K or Control-K on every platform.

import { useEffect, useRef } from 'react';

/** Shift changes the key to "K", so Shift-Command-K is left to others. */
export function isQuickChatShortcut(e: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey'>): boolean {
  return (e.metaKey || e.ctrlKey) && e.key === 'k';
}

interface NavigatorPlatform {
  platform?: string;
  userAgentData?: { platform?: string };
}

export function isApplePlatform(nav: NavigatorPlatform = navigator): boolean {
  const platform = nav.userAgentData?.platform || nav.platform || '';
  return /mac|iphone|ipad|ipod/i.test(platform);
}

/** The key hint of the quick chat trigger, in the form this platform's keyboards print. */
export function quickChatKeyHint(nav?: NavigatorPlatform): string {
  return isApplePlatform(nav) ? '⌘K' : 'Ctrl K';
}

/** Toggles the quick chat on the shortcut while `enabled`. */
export function useQuickChatShortcut(enabled: boolean, toggle: () => void): void {
  const latest = useRef(toggle);
  latest.current = toggle;
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isQuickChatShortcut(e)) return;
      e.preventDefault();
      // Holding the keys down must not make the panel flicker.
      if (!e.repeat) latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [enabled]);
}
