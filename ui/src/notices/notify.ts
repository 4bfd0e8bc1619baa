/** How long a notice stays unless its caller says otherwise. */
export const NOTICE_DURATION_MS = 4000;

export interface NoticeOptions {
  /** Milliseconds on screen; 4 seconds when not given. */
  duration?: number;
  /** A second, smaller line under the text. */
  description?: string;
}

export type NoticeKind = 'success' | 'error' | 'info';

/** What shows a notice: the mounted toaster. */
export type NoticeSink = (kind: NoticeKind, text: string, options: NoticeOptions) => void;

// The toaster's script is fetched after the first screen is drawn. A notice asked for before it
// is mounted waits here and is shown, in order, as soon as it is.
let sink: NoticeSink | null = null;
const waiting: [NoticeKind, string, NoticeOptions][] = [];
let wanted: (() => void) | null = null;

/**
 * Called by the toaster once mounted (and with null when it goes): the waiting notices are shown
 * and the later ones go straight to it.
 */
export function attachNoticeSink(next: NoticeSink | null): void {
  sink = next;
  if (!next) return;
  for (const [kind, text, options] of waiting.splice(0)) next(kind, text, options);
}

/** Called by the frame's holder of the toaster: asked once, on the first notice that finds none. */
export function onNoticeWanted(fetchToaster: (() => void) | null): void {
  wanted = fetchToaster;
}

function show(kind: NoticeKind, text: string, options: NoticeOptions = {}): void {
  if (sink) {
    sink(kind, text, options);
    return;
  }
  waiting.push([kind, text, options]);
  wanted?.();
}

/** Short notices at the bottom right; callable from any screen. */
export const notify = {
  success: (text: string, options?: NoticeOptions) => show('success', text, options),
  error: (text: string, options?: NoticeOptions) => show('error', text, options),
  info: (text: string, options?: NoticeOptions) => show('info', text, options),
};
