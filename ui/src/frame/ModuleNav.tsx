import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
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

interface TabLinkProps {
  to: string;
  params?: Record<string, string>;
  active: boolean;
  children: React.ReactNode;
}

function TabLink({ to, params, active, children }: TabLinkProps) {
  return (
    <Link
      to={to}
      params={params as never}
      // The router marks a link current only on an exact match; these rules can say more.
      activeOptions={{ exact: true }}
      className={`subnav__tab${active ? ' is-active' : ''}`}
      aria-current={active ? 'page' : undefined}
    >
      {children}
    </Link>
  );
}

function FinanceTabs({ pathname }: { pathname: string }) {
  const { t } = useTranslation();
  const group = activeFinanceGroup(pathname);
  const subTabs = group?.subTabs ?? [];
  return (
    <div className="subnav">
      <div className={`subnav__row${subTabs.length === 0 ? ' subnav__row--last' : ''}`}>
        <nav className="subnav__tabs" aria-label={t('nav.financeNav')}>
          {FINANCE_GROUPS.map((g) => (
            <TabLink key={g.id} to={g.to} active={g === group}>
              {t(g.labelKey)}
            </TabLink>
          ))}
        </nav>
        {group?.showsMonthNavigator && <MonthNavigator />}
      </div>
      {group && subTabs.length > 0 && (
        <div className="subnav__row subnav__row--second subnav__row--last">
          <nav className="subnav__tabs subnav__tabs--sub" aria-label={t(group.labelKey)}>
            {subTabs.map((tab) => (
              <TabLink key={tab.to} to={tab.to} active={isSubTabActive(tab, pathname)}>
                {t(tab.labelKey)}
              </TabLink>
            ))}
          </nav>
        </div>
      )}
    </div>
  );
}

function CarTabs({ pathname }: { pathname: string }) {
  const { t } = useTranslation();
  return (
    <div className="subnav">
      <div className="subnav__row subnav__row--last">
        <nav className="subnav__tabs" aria-label={t('nav.carNav')}>
          {CAR_TABS.map((tab) => (
            <TabLink key={tab.to} to={tab.to} active={isCarTabActive(tab.to, pathname)}>
              {tab.icon === 'dashboard' ? <DashboardIcon size={16} /> : <CarIcon size={16} />}
              {t(tab.labelKey)}
            </TabLink>
          ))}
        </nav>
      </div>
    </div>
  );
}

function AiTabs({ pathname }: { pathname: string }) {
  const { t } = useTranslation();
  return (
    <div className="subnav">
      <div className="subnav__row subnav__row--last">
        <nav className="subnav__tabs" aria-label={t('nav.aiNav')}>
          {AGENTS.map((agent) => (
            <TabLink
              key={agent.id}
              to="/ai/$agentId"
              params={{ agentId: agent.id }}
              active={pathname === `/ai/${agent.id}`}
            >
              <PiggyBankIcon size={16} />
              {t(agent.nameKey)}
            </TabLink>
          ))}
        </nav>
      </div>
    </div>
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
