import type { ReactNode } from 'react';
import { Link, type RegisteredRouter, type ValidateLinkOptions } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { SegmentedNav, SegmentedNavItem } from '../ui';
import { AGENTS } from './agents';
import { CarIcon, DashboardIcon, PiggyBankIcon } from './icons';
import { MonthNavigator } from './MonthNavigator';
import {
  CAR_TABS,
  FINANCE_GROUPS,
  activeFinanceGroup,
  isCarTabActive,
  isSubTabActive,
  subNavigationKind,
} from './navigation';

interface TabLinkProps<TOptions> {
  /** Where the tab goes, type-checked by the router as `<Link>`'s own options are. */
  link: ValidateLinkOptions<RegisteredRouter, TOptions>;
  active: boolean;
  children: ReactNode;
}

function TabLink<TOptions>(props: TabLinkProps<TOptions>): ReactNode;
function TabLink({ link, active, children }: TabLinkProps<unknown>) {
  return (
    <SegmentedNavItem asChild active={active} className="subnav__tab">
      {/* The router marks a link current only on an exact match; the frame's rules say more. */}
      <Link {...link} activeOptions={{ exact: true }}>
        {children}
      </Link>
    </SegmentedNavItem>
  );
}

function FinanceTabs({ pathname }: { pathname: string }) {
  const { t } = useTranslation();
  const group = activeFinanceGroup(pathname);
  return (
    <>
      <SegmentedNav className="subnav" aria-label={t('nav.financeNav')}>
        {FINANCE_GROUPS.map((g) => (
          <TabLink key={g.id} link={{ to: g.to }} active={g === group}>
            {t(g.labelKey)}
          </TabLink>
        ))}
        {group?.showsMonthNavigator && <MonthNavigator />}
      </SegmentedNav>
      {group && group.subTabs.length > 0 && (
        <SegmentedNav className="subnav subnav--second" aria-label={t(group.labelKey)}>
          {group.subTabs.map((tab) => (
            <TabLink key={tab.to} link={{ to: tab.to }} active={isSubTabActive(tab, pathname)}>
              {t(tab.labelKey)}
            </TabLink>
          ))}
        </SegmentedNav>
      )}
    </>
  );
}

function CarTabs({ pathname }: { pathname: string }) {
  const { t } = useTranslation();
  return (
    <SegmentedNav className="subnav" aria-label={t('nav.carNav')}>
      {CAR_TABS.map((tab) => (
        <TabLink key={tab.to} link={{ to: tab.to }} active={isCarTabActive(tab.to, pathname)}>
          {tab.icon === 'dashboard' ? <DashboardIcon size={16} /> : <CarIcon size={16} />}
          {t(tab.labelKey)}
        </TabLink>
      ))}
    </SegmentedNav>
  );
}

function AiTabs({ pathname }: { pathname: string }) {
  const { t } = useTranslation();
  return (
    <SegmentedNav className="subnav" aria-label={t('nav.aiNav')}>
      {AGENTS.map((agent) => (
        <TabLink
          key={agent.id}
          link={{ to: '/ai/$agentId', params: { agentId: agent.id } }}
          active={pathname === `/ai/${agent.id}`}
        >
          <PiggyBankIcon size={16} />
          {t(agent.nameKey)}
        </TabLink>
      ))}
    </SegmentedNav>
  );
}

/** The tabs under the top bar: which module's depends on the path. */
export function ModuleNav({ pathname }: { pathname: string }) {
  switch (subNavigationKind(pathname)) {
    case 'car':
      return <CarTabs pathname={pathname} />;
    case 'ai':
      return <AiTabs pathname={pathname} />;
    case 'finance':
      return <FinanceTabs pathname={pathname} />;
    case 'none':
      return null;
  }
}
