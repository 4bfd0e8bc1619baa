import { toast } from 'sonner';

/** How long a notice stays unless its caller says otherwise. */
export const NOTICE_DURATION_MS = 4000;

export interface NoticeOptions {
  /** Milliseconds on screen; 4 seconds when not given. */
  duration?: number;
  /** A second, smaller line under the text. */
  description?: string;
}

function show(kind: 'success' | 'error' | 'info', text: string, options: NoticeOptions = {}): void {
  toast[kind](text, {
    duration: options.duration ?? NOTICE_DURATION_MS,
    ...(options.description !== undefined ? { description: options.description } : {}),
  });
}

/** Short notices at the bottom right; callable from any screen. */
export const notify = {
  success: (text: string, options?: NoticeOptions) => show('success', text, options),
  error: (text: string, options?: NoticeOptions) => show('error', text, options),
  info: (text: string, options?: NoticeOptions) => show('info', text, options),
};
