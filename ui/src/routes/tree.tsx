// The interface's addresses: every path, its parent, its search parameters,
// its guard and the screen it shows. The frame is the root's component, so
// every page, the picker included, is drawn inside it.

import type { ReactNode } from 'react';
import {
  ErrorComponent,
  Outlet,
  createRootRouteWithContext,
  createRoute,
  createRouter,
  lazyRouteComponent,
  redirect,
  type AsyncRouteComponent,
  type RouteComponent,
  type RouterHistory,
  type SearchMiddleware,
} from '@tanstack/react-router';
import { FrameRoot, loadChrome } from '../frame/Frame';
import { DEFAULT_AGENT_ID } from '../frame/agents';
import { NotFoundScreen } from '../frame/NotFound';
import { PickerScreen, pickerParts } from '../screens/picker/picker/PickerScreen';
import { whenIdle, type IdleScheduler } from '../lib/idle';
import { Skeleton } from '../ui';
import { needsOnboarding, needsPicker, PICKER_PATH, type GuardBackend } from './guards';
import {
  conversationSearch,
  garageSearch,
  parseSearch,
  pickerSearch,
  rootSearch,
  settingsSearch,
  stringifySearch,
  validatePeriod,
} from './search';

// Every screen but the picker is fetched the first time it is opened:
// the router loads its script before it leaves the current page, so nothing
// blank is drawn between the two.
const lazyScreen = lazyRouteComponent;

/**
 * A route component that draws a lazily fetched screen with the route's
 * parameters; the router fetches the screens' scripts first, as it does for
 * a lazy screen given as the component.
 */
function drawing(draw: () => ReactNode, ...screens: AsyncRouteComponent<never>[]): AsyncRouteComponent<object> {
  return Object.assign(draw, {
    preload: async () => {
      await Promise.all(screens.map((screen) => screen.preload?.()));
    },
  });
}

const TodayScreen = lazyScreen(() => import('../screens/today/today/TodayScreen'), 'TodayScreen');
const BudgetScreen = lazyScreen(() => import('../screens/spending/budget/BudgetScreen'), 'BudgetScreen');
const TransactionsScreen = lazyScreen(
  () => import('../screens/spending/transactions/TransactionsScreen'),
  'TransactionsScreen',
);
const IncomeScreen = lazyScreen(() => import('../screens/spending/income/IncomeScreen'), 'IncomeScreen');
const RecurringScreen = lazyScreen(() => import('../screens/spending/recurring/RecurringScreen'), 'RecurringScreen');
const AccountsScreen = lazyScreen(() => import('../screens/wealth/accounts/AccountsScreen'), 'AccountsScreen');
const ProjectsScreen = lazyScreen(() => import('../screens/wealth/projects/ProjectsScreen'), 'ProjectsScreen');
const AssetsScreen = lazyScreen(() => import('../screens/wealth/assets/AssetsScreen'), 'AssetsScreen');
const NetWorthScreen = lazyScreen(() => import('../screens/wealth/net-worth/NetWorthScreen'), 'NetWorthScreen');
const WhereToPutYourMoneyScreen = lazyScreen(
  () => import('../screens/wealth/where-to-put-your-money/WhereToPutYourMoneyScreen'),
  'WhereToPutYourMoneyScreen',
);
const TrendsScreen = lazyScreen(() => import('../screens/insights/trends/TrendsScreen'), 'TrendsScreen');
const YearSummaryScreen = lazyScreen(
  () => import('../screens/insights/year-summary/YearSummaryScreen'),
  'YearSummaryScreen',
);
const ProjectionScreen = lazyScreen(() => import('../screens/insights/projection/ProjectionScreen'), 'ProjectionScreen');
const RetirementScreen = lazyScreen(() => import('../screens/insights/retirement/RetirementScreen'), 'RetirementScreen');
const CarDashboardScreen = lazyScreen(
  () => import('../screens/car/dashboard/CarDashboardScreen'),
  'CarDashboardScreen',
);
const GarageScreen = lazyScreen(() => import('../screens/car/garage/GarageScreen'), 'GarageScreen');
const AgentListScreen = lazyScreen(() => import('../screens/ai/agents/AgentListScreen'), 'AgentListScreen');
const ChatScreen = lazyScreen(() => import('../screens/ai/chat/ChatScreen'), 'ChatScreen');
const ImportScreen = lazyScreen(() => import('../screens/import/import/ImportScreen'), 'ImportScreen');
const OnboardingScreen = lazyScreen(() => import('../screens/onboarding/onboarding/OnboardingScreen'), 'OnboardingScreen');
const ProfileScreen = lazyScreen(() => import('../screens/profile/profile/ProfileScreen'), 'ProfileScreen');
const SettingsScreen = lazyScreen(() => import('../screens/settings/settings/SettingsScreen'), 'SettingsScreen');
const ReadingSection = lazyScreen(() => import('../screens/settings/reading/ReadingSection'), 'ReadingSection');
const YourDataSection = lazyScreen(() => import('../screens/settings/data/YourDataSection'), 'YourDataSection');

/** Every screen fetched on first use, in the order the idle page fetches them ahead. */
const LAZY_SCREENS: readonly AsyncRouteComponent<never>[] = [
  TodayScreen,
  OnboardingScreen,
  BudgetScreen,
  TransactionsScreen,
  IncomeScreen,
  RecurringScreen,
  AccountsScreen,
  ProjectsScreen,
  AssetsScreen,
  NetWorthScreen,
  WhereToPutYourMoneyScreen,
  TrendsScreen,
  YearSummaryScreen,
  ProjectionScreen,
  RetirementScreen,
  CarDashboardScreen,
  GarageScreen,
  AgentListScreen,
  ChatScreen,
  ImportScreen,
  ProfileScreen,
  SettingsScreen,
  ReadingSection,
  YourDataSection,
];

/**
 * What the idle page fetches ahead, in order: the frame's rail and bars and Today (what the
 * picker leads to), the picker's menus and dialogs, then every other screen.
 */
const FETCHED_AHEAD: readonly (() => unknown)[] = [
  loadChrome,
  () => TodayScreen.preload?.(),
  () => pickerParts.load(),
  ...LAZY_SCREENS.filter((screen) => screen !== TodayScreen).map((screen) => () => screen.preload?.()),
];

/**
 * Fetches the other screens' scripts one at a time while the page is idle, so
 * a screen opened later is drawn at once. A fetch that fails is left to the
 * first visit, which reports it.
 */
export function prefetchScreens(schedule: IdleScheduler = whenIdle()): void {
  const queue = [...FETCHED_AHEAD];
  const next = () => {
    schedule(() => {
      const fetch = queue.shift();
      if (!fetch) return;
      void Promise.resolve()
        .then(fetch)
        .catch(() => undefined)
        .then(next);
    });
  };
  next();
}

function ScreenPending() {
  return <Skeleton rows={6} />;
}

export interface RouterContext {
  backend: GuardBackend;
}

/**
 * Every navigation takes the current address's month unless it sets one
 * itself, so the chosen month outlives visits to pages that do not show it.
 */
const keepPeriod: SearchMiddleware<{ period?: string }> = ({ search, next }) => {
  const result = next(search);
  if (result.period !== undefined) return result;
  const period = validatePeriod(search.period);
  return period === undefined ? result : { ...result, period };
};

export const rootRoute = createRootRouteWithContext<RouterContext>()({
  validateSearch: rootSearch,
  search: { middlewares: [keepPeriod] },
  beforeLoad: async ({ context, location }) => {
    if (await needsPicker(context.backend, location.pathname)) {
      throw redirect({ to: PICKER_PATH, replace: true });
    }
    // Every page but the picker is drawn inside the rail and the bars: their script first (a
    // failed fetch is tried again by the frame).
    if (location.pathname !== PICKER_PATH) await loadChrome().catch(() => undefined);
  },
  component: FrameRoot,
  // The one error screen: a screen that throws takes the frame down with it,
  // and a completed navigation brings both back.
  errorComponent: ErrorComponent,
});

const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/',
  beforeLoad: async ({ context }) => {
    if (await needsOnboarding(context.backend)) {
      throw redirect({ to: '/onboarding', replace: true });
    }
  },
  component: TodayScreen,
});

const screen = <TPath extends string>(path: TPath, component: RouteComponent) =>
  createRoute({ getParentRoute: () => rootRoute, path, component });

const spendingIndexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/spending/',
  beforeLoad: () => {
    throw redirect({ to: '/spending/budget', replace: true });
  },
});
const spendingBudgetRoute = screen('/spending/budget', BudgetScreen);
const spendingTransactionsRoute = screen('/spending/transactions', TransactionsScreen);
const spendingIncomeRoute = screen('/spending/income', IncomeScreen);
const spendingRecurringRoute = screen('/spending/recurring', RecurringScreen);

const wealthIndexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/wealth/',
  beforeLoad: () => {
    throw redirect({ to: '/wealth/accounts', replace: true });
  },
});
const wealthAccountsRoute = screen('/wealth/accounts', AccountsScreen);
const wealthProjectsRoute = screen('/wealth/projects', ProjectsScreen);
const wealthAssetsRoute = screen('/wealth/assets', AssetsScreen);
const wealthNetWorthRoute = screen('/wealth/net-worth', NetWorthScreen);
const wealthWhereRoute = screen('/wealth/where-to-put-your-money', WhereToPutYourMoneyScreen);

const insightsIndexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/insights/',
  beforeLoad: () => {
    throw redirect({ to: '/insights/trends', replace: true });
  },
});
const insightsTrendsRoute = screen('/insights/trends', TrendsScreen);
const insightsYearSummaryRoute = screen('/insights/year-summary', YearSummaryScreen);
const insightsProjectionRoute = screen('/insights/projection', ProjectionScreen);
const insightsRetirementRoute = screen('/insights/retirement', RetirementScreen);

const carRoute = createRoute({ getParentRoute: () => rootRoute, path: '/car', component: Outlet });
const carIndexRoute = createRoute({
  getParentRoute: () => carRoute,
  path: '/',
  component: CarDashboardScreen,
});
const carGarageRoute = createRoute({
  getParentRoute: () => carRoute,
  path: 'garage',
  validateSearch: garageSearch,
  component: drawing(
    function CarGarage() {
      const { vehicle } = carGarageRoute.useSearch();
      return <GarageScreen vehicle={vehicle} />;
    },
    GarageScreen,
  ),
});

const maintenanceRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/maintenance',
  beforeLoad: () => {
    throw redirect({ to: '/car', replace: true });
  },
});

const aiRoute = createRoute({ getParentRoute: () => rootRoute, path: '/ai', component: Outlet });
const aiIndexRoute = createRoute({
  getParentRoute: () => aiRoute,
  path: '/',
  component: AgentListScreen,
});
const aiAgentRoute = createRoute({
  getParentRoute: () => aiRoute,
  path: '$agentId',
  validateSearch: conversationSearch,
  component: drawing(
    function AiAgent() {
      const { agentId } = aiAgentRoute.useParams();
      const { conversation } = aiAgentRoute.useSearch();
      return <ChatScreen agentId={agentId} conversation={conversation} />;
    },
    ChatScreen,
  ),
});

const chatRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/chat',
  validateSearch: conversationSearch,
  beforeLoad: ({ search }) => {
    throw redirect({
      to: '/ai/$agentId',
      params: { agentId: DEFAULT_AGENT_ID },
      search: { conversation: search.conversation },
      replace: true,
    });
  },
});

const importRoute = screen('/import', ImportScreen);
const onboardingRoute = screen('/onboarding', OnboardingScreen);
const pickerRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: PICKER_PATH,
  validateSearch: pickerSearch,
  component: function Picker() {
    const { from } = pickerRoute.useSearch();
    return <PickerScreen from={from} />;
  },
});
const profileRoute = screen('/profile', ProfileScreen);

const settingsRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/settings',
  component: Outlet,
});
const settingsIndexRoute = createRoute({
  getParentRoute: () => settingsRoute,
  path: '/',
  beforeLoad: () => {
    throw redirect({ to: '/settings/ai-provider', replace: true });
  },
});
const settingsAiProviderRoute = createRoute({
  getParentRoute: () => settingsRoute,
  path: 'ai-provider',
  validateSearch: settingsSearch,
  component: drawing(
    function SettingsAiProvider() {
      const { section } = settingsAiProviderRoute.useSearch();
      const navigate = settingsAiProviderRoute.useNavigate();
      return (
        <SettingsScreen
          section={section}
          onNavigate={(next: typeof section) => void navigate({ search: { section: next } })}
          reading={<ReadingSection />}
          data={<YourDataSection />}
        />
      );
    },
    SettingsScreen,
    ReadingSection,
    YourDataSection,
  ),
});

export const routeTree = rootRoute.addChildren([
  indexRoute,
  spendingIndexRoute,
  spendingBudgetRoute,
  spendingTransactionsRoute,
  spendingIncomeRoute,
  spendingRecurringRoute,
  wealthIndexRoute,
  wealthAccountsRoute,
  wealthProjectsRoute,
  wealthAssetsRoute,
  wealthNetWorthRoute,
  wealthWhereRoute,
  insightsIndexRoute,
  insightsTrendsRoute,
  insightsYearSummaryRoute,
  insightsProjectionRoute,
  insightsRetirementRoute,
  carRoute.addChildren([carIndexRoute, carGarageRoute]),
  maintenanceRoute,
  aiRoute.addChildren([aiIndexRoute, aiAgentRoute]),
  chatRoute,
  importRoute,
  onboardingRoute,
  pickerRoute,
  profileRoute,
  settingsRoute.addChildren([settingsIndexRoute, settingsAiProviderRoute]),
]);

export function createAppRouter(options: { backend: GuardBackend; history?: RouterHistory }) {
  return createRouter({
    routeTree,
    history: options.history,
    context: { backend: options.backend },
    parseSearch,
    stringifySearch,
    // Guards ask the backend on every navigation; nothing is loaded ahead.
    defaultPreload: false,
    defaultNotFoundComponent: NotFoundScreen,
    // Shown in the page's place only when a screen's script takes long to arrive.
    defaultPendingComponent: ScreenPending,
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;

declare module '@tanstack/react-router' {
  interface Register {
    router: AppRouter;
  }
}
