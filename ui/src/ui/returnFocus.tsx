// Where the focus goes when a dialog closes: back to the control that opened
// it, or, when that control is gone (the empty list's button once the list
// has a row, the row just deleted), to the nearest one that means the same.

import { useCallback, useEffect, useRef, useState } from 'react';

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
const ROW = 'tr, li, [role="row"]';
/** A dialog opened this soon after another closed was opened from it, not from the page. */
const CHAIN_MS = 1000;

export interface Opener {
  element: HTMLElement;
  tag: string;
  name: string;
  /** The rows after and before the opener's row, nearest first, when it sat in one. */
  after: Element[];
  before: Element[];
  /** The opener's ancestors, nearest first. */
  ancestors: Element[];
}

let lastClosed: { opener: Opener; at: number } | null = null;

function nameOf(element: Element): string {
  return (element.getAttribute('aria-label') ?? element.textContent ?? '').trim();
}

function siblings(row: Element | null, step: 'nextElementSibling' | 'previousElementSibling'): Element[] {
  const found: Element[] = [];
  for (let at = row?.[step] ?? null; at; at = at[step]) found.push(at);
  return found;
}

function usable(element: Element | null | undefined): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    !(element as HTMLButtonElement).disabled &&
    !element.closest('[inert], [aria-hidden="true"]') &&
    (typeof element.checkVisibility !== 'function' || element.checkVisibility())
  );
}

function firstUsable(root: Element): HTMLElement | null {
  if (root.matches(FOCUSABLE) && usable(root)) return root as HTMLElement;
  return [...root.querySelectorAll(FOCUSABLE)].find(usable) ?? null;
}

/**
 * The control a dialog opening now should give the focus back to: the focused
 * one, the trigger of the menu whose item was chosen, or, when the focus was
 * lost to a dialog that just closed, that dialog's own opener.
 */
export function rememberOpener(): Opener | null {
  let active = document.activeElement as HTMLElement | null;
  const menu = active?.closest('[role="menu"]');
  if (menu?.id) active = document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(menu.id)}"]`) ?? active;
  const lost = !active || active === document.body;
  if (lost) return lastClosed && performance.now() - lastClosed.at < CHAIN_MS ? lastClosed.opener : null;
  const row = active!.closest(ROW);
  const ancestors: Element[] = [];
  // Within the page's main content: a jump to the navigation would lose the place.
  for (let at = active!.parentElement; at && at !== document.body; at = at.parentElement) {
    ancestors.push(at);
    if (at.matches('main, [role="main"]')) break;
  }
  return {
    element: active!,
    tag: active!.tagName,
    name: nameOf(active!),
    after: siblings(row, 'nextElementSibling'),
    before: siblings(row, 'previousElementSibling'),
    ancestors,
  };
}

/** The control to focus once the dialog opened from `opener` has closed, if any is left. */
export function returnTarget(opener: Opener): HTMLElement | null {
  if (usable(opener.element)) return opener.element;
  // The same control drawn again, or its twin elsewhere on the screen.
  if (opener.name) {
    const twin = [...document.querySelectorAll<HTMLElement>(opener.tag)].find(
      (el) => usable(el) && el.matches(FOCUSABLE) && nameOf(el) === opener.name,
    );
    if (twin) return twin;
  }
  // Its row is gone: the next row, else the one before.
  for (const row of [...opener.after, ...opener.before]) {
    const target = row.isConnected ? firstUsable(row) : null;
    if (target) return target;
  }
  for (const ancestor of opener.ancestors) {
    const target = ancestor.isConnected ? firstUsable(ancestor) : null;
    if (target) return target;
  }
  return null;
}

/**
 * Notes that a dialog is going away, as it unmounts: a dialog opened in the
 * same moment (a delete asked from an edit dialog) inherits its opener.
 */
export function noteClosing(opener: Opener | null): void {
  if (opener) lastClosed = { opener, at: performance.now() };
}

/** How long a control given the focus back is watched in case the screen redraws it away. */
const WATCH_MS = 3000;
const WATCH_STEP_MS = 100;

/**
 * Gives the focus back for a dialog that closed; answers whether it did. A
 * save often redraws the screen a moment later (the list that replaces its
 * empty state): if the control given the focus goes with it, and nothing else
 * took the focus, the search runs again.
 */
export function restoreFocus(opener: Opener | null): boolean {
  if (!opener) return false;
  lastClosed = { opener, at: performance.now() };
  let target = returnTarget(opener);
  if (!target) return false;
  target.focus();
  let steps = WATCH_MS / WATCH_STEP_MS;
  const watch = setInterval(() => {
    const lost = !document.activeElement || document.activeElement === document.body;
    if (--steps <= 0 || (!lost && document.activeElement !== target)) {
      clearInterval(watch);
    } else if (lost && !target!.isConnected) {
      target = returnTarget(opener);
      if (target) target.focus();
      else clearInterval(watch);
    }
  }, WATCH_STEP_MS);
  return true;
}

/**
 * Remembers the opener into `into` as the dialog's content first renders:
 * before a field's autofocus has moved the focus into the dialog (the dialog's
 * own open event does not even fire then).
 */
export function OpenerMemo({ into }: { into: { current: Opener | null } }): null {
  useState(() => {
    into.current = rememberOpener();
  });
  return null;
}

/**
 * For a control that the screen redraws after it was pressed (its row moves, it turns disabled at
 * the end of a list, the form opened under it closes): `keep(find)` focuses what `find` answers,
 * and after each render of the calling component, until the user next presses a key or a pointer,
 * focuses it again if the focus has left it (to the page, say).
 */
export function useKeptFocus(): (find: () => HTMLElement | null) => void {
  const finder = useRef<(() => HTMLElement | null) | null>(null);
  useEffect(() => {
    const drop = () => {
      finder.current = null;
    };
    // Capture phase: the press that calls `keep` is seen before it does.
    window.addEventListener('keydown', drop, true);
    window.addEventListener('pointerdown', drop, true);
    return () => {
      window.removeEventListener('keydown', drop, true);
      window.removeEventListener('pointerdown', drop, true);
    };
  }, []);
  useEffect(() => {
    const target = finder.current?.();
    if (usable(target) && document.activeElement !== target) target.focus();
  });
  return useCallback((find: () => HTMLElement | null) => {
    finder.current = find;
    const target = find();
    if (usable(target)) target.focus();
  }, []);
}
