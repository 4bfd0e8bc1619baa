import { createContext, useContext, type ComponentProps, type ReactNode } from 'react';
import { Slot, Tabs as T } from 'radix-ui';
import { cx } from './cx';

export interface PillTabsProps<V extends string> {
  options: readonly V[];
  labels?: Partial<Record<V, ReactNode>>;
  value: V;
  onChange: (value: V) => void;
  /** Names the group for screen readers. */
  label?: string;
  className?: string;
}

/** A row of toggle buttons; the chosen one is brand-filled and pressed. */
export function PillTabs<V extends string>({ options, labels, value, onChange, label, className }: PillTabsProps<V>) {
  return (
    <div role="group" aria-label={label} className={cx('ui-pill-tabs', className)}>
      {options.map((option) => (
        <button
          key={option}
          type="button"
          aria-pressed={option === value}
          className={cx('ui-pill-tabs__option', option === value && 'is-active')}
          onClick={() => onChange(option)}
        >
          {labels?.[option] ?? option}
        </button>
      ))}
    </div>
  );
}

/** A bar of tab-like links; the active one joins the page below and is the current page. */
export function SegmentedNav({ className, ...rest }: ComponentProps<'nav'>) {
  return <nav className={cx('ui-segmented-nav', className)} {...rest} />;
}

export interface SegmentedNavItemProps extends ComponentProps<'a'> {
  active?: boolean;
  /** Draws the child (the router's link) as the item. */
  asChild?: boolean;
}

export function SegmentedNavItem({ active, asChild, className, ...rest }: SegmentedNavItemProps) {
  const Comp = asChild ? Slot.Root : 'a';
  return (
    <Comp
      className={cx('ui-segmented-nav__item', active && 'is-active', className)}
      aria-current={active ? 'page' : undefined}
      {...rest}
    />
  );
}

const TabsVariant = createContext<'default' | 'line'>('default');

export const Tabs = ({ className, ...rest }: ComponentProps<typeof T.Root>) => (
  <T.Root className={cx('ui-tabs', className)} {...rest} />
);

/** Default lists sit on the track colour; line lists mark the active trigger with a brand bar. */
export function TabsList({ variant = 'default', className, ...rest }: ComponentProps<typeof T.List> & { variant?: 'default' | 'line' }) {
  return (
    <TabsVariant.Provider value={variant}>
      <T.List className={cx('ui-tabs__list', `ui-tabs__list--${variant}`, className)} {...rest} />
    </TabsVariant.Provider>
  );
}

export function TabsTrigger({ className, ...rest }: ComponentProps<typeof T.Trigger>) {
  const variant = useContext(TabsVariant);
  return <T.Trigger className={cx('ui-tabs__trigger', `ui-tabs__trigger--${variant}`, className)} {...rest} />;
}

export const TabsContent = ({ className, ...rest }: ComponentProps<typeof T.Content>) => (
  <T.Content className={cx('ui-tabs__content', className)} {...rest} />
);
