import type { ComponentProps, KeyboardEvent, MouseEvent } from 'react';
import { cx } from './cx';
import { ArrowDownIcon, ArrowUpDownIcon, ArrowUpIcon } from './icons';

/** Scrolls sideways when the table is wider than its place. */
export const TableContainer = ({ className, ...rest }: ComponentProps<'div'>) => (
  <div className={cx('ui-table-container', className)} {...rest} />
);
export const Table = ({ className, ...rest }: ComponentProps<'table'>) => (
  <table className={cx('ui-table', className)} {...rest} />
);
export const TableHeader = (props: ComponentProps<'thead'>) => <thead {...props} />;
export const TableBody = (props: ComponentProps<'tbody'>) => <tbody {...props} />;
export const TableFooter = ({ className, ...rest }: ComponentProps<'tfoot'>) => (
  <tfoot className={cx('ui-table__footer', className)} {...rest} />
);

export interface TableRowProps extends ComponentProps<'tr'> {
  selected?: boolean;
  /** Makes the row focusable; a click or Enter on the row itself activates it. */
  onActivate?: () => void;
}

export function TableRow({ selected, onActivate, className, onClick, onKeyDown, ...rest }: TableRowProps) {
  const activation = onActivate
    ? {
        tabIndex: 0,
        onClick: (e: MouseEvent<HTMLTableRowElement>) => {
          onClick?.(e);
          if (!e.defaultPrevented) onActivate();
        },
        onKeyDown: (e: KeyboardEvent<HTMLTableRowElement>) => {
          onKeyDown?.(e);
          if (e.key === 'Enter' && e.target === e.currentTarget && !e.defaultPrevented) {
            e.preventDefault();
            onActivate();
          }
        },
      }
    : { onClick, onKeyDown };
  return (
    <tr
      aria-selected={selected}
      data-state={selected ? 'selected' : undefined}
      className={cx('ui-table__row', selected && 'is-selected', onActivate && 'is-activatable', className)}
      {...activation}
      {...rest}
    />
  );
}

export type SortDirection = 'asc' | 'desc' | 'none';

export interface TableHeadProps extends ComponentProps<'th'> {
  numeric?: boolean;
  sortable?: boolean;
  sortDirection?: SortDirection;
  onSort?: () => void;
}

export function TableHead({ numeric, sortable, sortDirection = 'none', onSort, className, children, ...rest }: TableHeadProps) {
  const sorted = sortable && sortDirection !== 'none';
  return (
    <th
      scope="col"
      aria-sort={sortable ? (sortDirection === 'asc' ? 'ascending' : sortDirection === 'desc' ? 'descending' : 'none') : undefined}
      className={cx('ui-table__head', numeric && 'is-numeric', sorted && 'is-sorted', className)}
      {...rest}
    >
      {sortable ? (
        <button type="button" className="ui-table__sort" onClick={onSort}>
          {children}
          {sortDirection === 'asc' ? (
            <ArrowUpIcon size={12} />
          ) : sortDirection === 'desc' ? (
            <ArrowDownIcon size={12} />
          ) : (
            <ArrowUpDownIcon size={12} />
          )}
        </button>
      ) : (
        children
      )}
    </th>
  );
}

export interface TableCellProps extends ComponentProps<'td'> {
  numeric?: boolean;
  dim?: boolean;
}

export const TableCell = ({ numeric, dim, className, ...rest }: TableCellProps) => (
  <td className={cx('ui-table__cell', numeric && 'is-numeric ui-money', dim && 'is-dim', className)} {...rest} />
);
