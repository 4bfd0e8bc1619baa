import { useEffect } from 'react';
import { Toaster, toast } from 'sonner';
import { useTheme } from '../theme/theme';
import { attachNoticeSink, NOTICE_DURATION_MS, type NoticeSink } from './notify';
import './notices.css';

const SuccessIcon = (
  <svg viewBox="0 0 20 20" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
    <circle cx="10" cy="10" r="7.75" />
    <path d="M6.75 10.25l2.25 2.25 4.25-4.75" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);

const ErrorIcon = (
  <svg viewBox="0 0 20 20" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
    <path d="M7 2.5h6l4.5 4.5v6L13 17.5H7L2.5 13V7z" strokeLinejoin="round" />
    <path d="M7.75 7.75l4.5 4.5M12.25 7.75l-4.5 4.5" strokeLinecap="round" />
  </svg>
);

const InfoIcon = (
  <svg viewBox="0 0 20 20" width="18" height="18" fill="none" stroke="currentColor" strokeWidth="1.6" aria-hidden="true">
    <circle cx="10" cy="10" r="7.75" />
    <path d="M10 9v4.5" strokeLinecap="round" />
    <circle cx="10" cy="6.25" r="0.9" fill="currentColor" stroke="none" />
  </svg>
);

const showNotice: NoticeSink = (kind, text, options) => {
  toast[kind](text, {
    duration: options.duration ?? NOTICE_DURATION_MS,
    ...(options.description !== undefined ? { description: options.description } : {}),
  });
};

/**
 * The one toaster, mounted outside the routes so notices show on every page
 * and outlive a change of page. One notice shows at a time; the earlier ones
 * wait hidden behind it with their own time running, and every notice's time
 * stands still while the pointer is on the toaster or the window is hidden.
 */
export function Notices() {
  const { resolved } = useTheme();
  // The toaster listens from its own effect, which runs before this one: the notices that
  // waited for it are shown from here on.
  useEffect(() => {
    attachNoticeSink(showNotice);
    return () => attachNoticeSink(null);
  }, []);
  return (
    <Toaster
      className="notices"
      position="bottom-right"
      theme={resolved}
      visibleToasts={1}
      duration={NOTICE_DURATION_MS}
      swipeDirections={['right', 'bottom']}
      icons={{ success: SuccessIcon, error: ErrorIcon, info: InfoIcon }}
      toastOptions={{ classNames: { toast: 'notice', description: 'notice__description', icon: 'notice__icon' } }}
    />
  );
}
