// What the rail and the tabs under the top bar offer, and which entry the
// current path makes active.

import type { StaticAppPath } from '../routes/paths';

export type ModuleId = 'finance' | 'car' | 'ai';

export interface RailModule {
  id: ModuleId;
  to: StaticAppPath;
  labelKey: string;
}

export const RAIL_MODULES: readonly RailModule[] = [
  { id: 'finance', to: '/', labelKey: 'sidebar.finance' },
  { id: 'car', to: '/car', labelKey: 'sidebar.car' },
  { id: 'ai', to: '/ai', labelKey: 'sidebar.ai' },
];

export function isModuleActive(id: ModuleId, pathname: string): boolean {
  switch (id) {
    case 'car':
      return pathname.startsWith('/car');
    case 'ai':
      return pathname.startsWith('/ai');
    case 'finance':
      return !['/ai', '/car', '/settings'].some((prefix) => pathname.startsWith(prefix));
  }
}

export const isSettingsActive = (pathname: string) => pathname.startsWith('/settings');

export interface NavTab {
  to: StaticAppPath;
  labelKey: string;
}

export interface FinanceGroup {
  id: 'today' | 'spending' | 'wealth' | 'insights';
  /** Where the group's tab goes: its first sub-tab, or its own path. */
  to: StaticAppPath;
  labelKey: string;
  subTabs: readonly NavTab[];
  showsMonthNavigator: boolean;
}

export const FINANCE_GROUPS: readonly FinanceGroup[] = [
  { id: 'today', to: '/', labelKey: 'nav.today', subTabs: [], showsMonthNavigator: true },
  {
    id: 'spending',
    to: '/spending/budget',
    labelKey: 'nav.spending',
    subTabs: [
      { to: '/spending/budget', labelKey: 'nav.budget' },
      { to: '/spending/transactions', labelKey: 'nav.transactions' },
      { to: '/spending/income', labelKey: 'nav.income' },
      { to: '/spending/recurring', labelKey: 'nav.recurring' },
    ],
    showsMonthNavigator: true,
  },
  {
    id: 'wealth',
    to: '/wealth/accounts',
    labelKey: 'nav.wealth',
    subTabs: [
      { to: '/wealth/accounts', labelKey: 'nav.accounts' },
      { to: '/wealth/projects', labelKey: 'nav.projects' },
      { to: '/wealth/assets', labelKey: 'nav.whatYouOwn' },
      { to: '/wealth/net-worth', labelKey: 'nav.netWorth' },
      { to: '/wealth/where-to-put-your-money', labelKey: 'nav.whereToPutYourMoney' },
    ],
    showsMonthNavigator: false,
  },
  {
    id: 'insights',
    to: '/insights/trends',
    labelKey: 'nav.insights',
    subTabs: [
      { to: '/insights/trends', labelKey: 'nav.trends' },
      { to: '/insights/year-summary', labelKey: 'nav.yearSummary' },
      { to: '/insights/projection', labelKey: 'nav.projection' },
      { to: '/insights/retirement', labelKey: 'nav.retirement' },
    ],
    showsMonthNavigator: true,
  },
];

const startsWithSegment = (pathname: string, base: string) =>
  pathname === base || pathname.startsWith(base + '/');

/** The finance group the path belongs to; none at, say, /import or /profile. */
export function activeFinanceGroup(pathname: string): FinanceGroup | undefined {
  return FINANCE_GROUPS.find((g) => (g.id === 'today' ? pathname === '/' : startsWithSegment(pathname, `/${g.id}`)));
}

export const isSubTabActive = (tab: { to: string }, pathname: string) => startsWithSegment(pathname, tab.to);

interface CarTab extends NavTab {
  icon: 'dashboard' | 'car';
}

export const CAR_TABS = [
  { to: '/car', labelKey: 'nav.carDashboard', icon: 'dashboard' },
  { to: '/car/garage', labelKey: 'nav.maintenanceGarage', icon: 'car' },
] as const satisfies readonly CarTab[];

export function isCarTabActive(to: (typeof CAR_TABS)[number]['to'], pathname: string): boolean {
  return to === '/car' ? pathname === '/car' || pathname === '/car/' : startsWithSegment(pathname, to);
}

/** Which row of tabs sits under the top bar. */
export function subNavigationKind(pathname: string): 'car' | 'ai' | 'finance' | 'none' {
  if (pathname.startsWith('/car')) return 'car';
  if (pathname.startsWith('/settings')) return 'none';
  if (pathname.startsWith('/ai')) return 'ai';
  return 'finance';
}
