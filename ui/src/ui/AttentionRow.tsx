import type { ReactNode } from 'react';
import { cx } from './cx';

export interface AttentionRowProps {
  status: 'over' | 'caution' | 'good' | 'neutral';
  name: ReactNode;
  figure?: ReactNode;
  badge?: ReactNode;
  onActivate?: () => void;
  /** What screen readers hear in place of the row's visual parts. */
  accessibleName: string;
  className?: string;
}

export function AttentionRow({ status, name, figure, badge, onActivate, accessibleName, className }: AttentionRowProps) {
  const parts = (
    <>
      <span className={cx('ui-attention__dot', `ui-attention__dot--${status}`)} />
      <span className="ui-attention__name">{name}</span>
      {figure != null && <span className="ui-attention__figure ui-money">{figure}</span>}
      {badge}
    </>
  );
  if (onActivate) {
    return (
      <button type="button" className={cx('ui-attention', 'ui-attention--action', className)} aria-label={accessibleName} onClick={onActivate}>
        {parts}
      </button>
    );
  }
  return (
    <div className={cx('ui-attention', className)}>
      <span className="ui-sr-only">{accessibleName}</span>
      <span className="ui-attention__visual" aria-hidden="true">
        {parts}
      </span>
    </div>
  );
}
