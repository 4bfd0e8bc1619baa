import type { ComponentProps } from 'react';
import { Separator as Sep } from 'radix-ui';
import { cx } from './cx';

export function Separator({ orientation = 'horizontal', className, ...rest }: ComponentProps<typeof Sep.Root>) {
  return <Sep.Root orientation={orientation} className={cx('ui-separator', `ui-separator--${orientation}`, className)} {...rest} />;
}

/** Pulsing placeholder bars while content loads. */
export function Skeleton({ rows = 1, className }: { rows?: number; className?: string }) {
  const count = Math.max(1, Math.floor(rows));
  return (
    <div className={cx('ui-skeleton', className)} aria-busy="true">
      {Array.from({ length: count }, (_, i) => (
        <span key={i} className="ui-skeleton__bar" />
      ))}
    </div>
  );
}

/** The product mark; decorative. */
export function LogoMark({ size = 32, className }: { size?: number; className?: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 32 32" aria-hidden="true" focusable="false" className={className}>
      <defs>
        <linearGradient id="tavio-mark-band" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#818CF8" />
          <stop offset="0.5" stopColor="#A78BFA" />
          <stop offset="1" stopColor="#F472B6" />
        </linearGradient>
      </defs>
      <rect x="3" y="3" width="7" height="26" rx="2" fill="#818CF8" />
      <rect x="22" y="3" width="7" height="26" rx="2" fill="#F472B6" />
      <polygon points="3,29 10,29 29,3 22,3" fill="url(#tavio-mark-band)" />
    </svg>
  );
}
