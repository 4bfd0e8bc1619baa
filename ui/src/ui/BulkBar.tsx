import { useEffect, useRef, type ReactNode } from 'react';
import { cx } from './cx';

export interface BulkBarProps {
  countLabel: ReactNode;
  sum?: ReactNode;
  onClear: () => void;
  /** Such as a select-all box. */
  leading?: ReactNode;
  /** The actions, at the right. */
  children?: ReactNode;
  className?: string;
}

/** Above a selectable list; Escape anywhere clears the selection while it is shown. */
export function BulkBar({ countLabel, sum, onClear, leading, children, className }: BulkBarProps) {
  const clear = useRef(onClear);
  clear.current = onClear;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) clear.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className={cx('ui-bulk-bar', className)}>
      {leading}
      <span className="ui-bulk-bar__summary" aria-live="polite" aria-atomic="true">
        {countLabel}
        {sum != null && (
          <>
            <span aria-hidden="true"> · </span>
            <span className="ui-money">{sum}</span>
          </>
        )}
      </span>
      <div className="ui-bulk-bar__actions">{children}</div>
    </div>
  );
}
