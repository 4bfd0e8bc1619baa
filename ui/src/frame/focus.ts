// Keyboard users land on the new screen's heading after each change of page;
// pointer users keep their place.

import { useEffect, useRef } from 'react';

/** The page heading when the screen has one, else the main surface. */
export function focusSurface(doc: Document = document): void {
  const target =
    doc.querySelector<HTMLElement>('[data-surface-heading]') ?? doc.getElementById('surface-main');
  target?.focus();
}

/**
 * Tracks whether the last input was the keyboard and, when it was, moves the
 * focus to the new screen one frame after the path changes. A change of the
 * search parameters alone is no change of page.
 */
export function useFocusAfterNavigation(pathname: string): void {
  const keyboard = useRef(false);
  const shown = useRef(pathname);

  useEffect(() => {
    // Capture phase on the window: seen before any handler of the page.
    const onKey = () => {
      keyboard.current = true;
    };
    const onPointer = () => {
      keyboard.current = false;
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, []);

  useEffect(() => {
    if (shown.current === pathname) return;
    shown.current = pathname;
    if (!keyboard.current) return;
    const frame = requestAnimationFrame(() => focusSurface());
    // A newer path change before the frame replaces this move.
    return () => cancelAnimationFrame(frame);
  }, [pathname]);
}
