// The interface's addresses: every path, its parent, its search parameters,
// its guard and the screen it shows. The frame is the root's component, so
// every page, the picker included, is drawn inside it.

import {
  ErrorComponent,
  Outlet,
  createRootRouteWithContext,
  createRoute,
  createRouter,
  redirect,
  type RouterHistory,
  type SearchMiddleware,
} from '@tanstack/react-router';
import { FrameRoot } from '../frame/Frame';
import { DEFAULT_AGENT_ID } from '../frame/agents';
import { NotFoundScreen } from '../frame/NotFound';
import { AgentListScreen } from '../screens/ai/agents/AgentListScreen';
import { ChatScreen } from '../screens/ai/chat/ChatScreen';
import { CarDashboardScreen } from '../screens/car/dashboard/CarDashboardScreen';
import { GarageScreen } from '../screens/car/garage/GarageScreen';
import { ImportScreen } from '../screens/import/import/ImportScreen';
import { ProjectionScreen } from '../screens/insights/projection/ProjectionScreen';
import { RetirementScreen } from '../screens/insights/retirement/RetirementScreen';
import { TrendsScreen } from '../screens/insights/trends/TrendsScreen';
import { YearSummaryScreen } from '../screens/insights/year-summary/YearSummaryScreen';
import { OnboardingScreen } from '../screens/onboarding/onboarding/OnboardingScreen';
import { PickerScreen } from '../screens/picker/picker/PickerScreen';
import { ProfileScreen } from '../screens/profile/profile/ProfileScreen';
import { SettingsScreen } from '../screens/settings/settings/SettingsScreen';
import { YourDataSection } from '../screens/settings/data/YourDataSection';
import { ReadingSection } from '../screens/settings/reading/ReadingSection';
import { BudgetScreen } from '../screens/spending/budget/BudgetScreen';
import { IncomeScreen } from '../screens/spending/income/IncomeScreen';
import { RecurringScreen } from '../screens/spending/recurring/RecurringScreen';
import { TransactionsScreen } from '../screens/spending/transactions/TransactionsScreen';
import { TodayScreen } from '../screens/today/today/TodayScreen';
import { AccountsScreen } from '../screens/wealth/accounts/AccountsScreen';
import { AssetsScreen } from '../screens/wealth/assets/AssetsScreen';
import { NetWorthScreen } from '../screens/wealth/net-worth/NetWorthScreen';
import { ProjectsScreen } from '../screens/wealth/projects/ProjectsScreen';
import { WhereToPutYourMoneyScreen } from '../screens/wealth/where-to-put-your-money/WhereToPutYourMoneyScreen';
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

const screen = <TPath extends string>(path: TPath, component: () => React.ReactNode) =>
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
  component: function CarGarage() {
    const { vehicle } = carGarageRoute.useSearch();
    return <GarageScreen vehicle={vehicle} />;
  },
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
  component: function AiAgent() {
    const { agentId } = aiAgentRoute.useParams();
    const { conversation } = aiAgentRoute.useSearch();
    return <ChatScreen agentId={agentId} conversation={conversation} />;
  },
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
  component: function SettingsAiProvider() {
    const { section } = settingsAiProviderRoute.useSearch();
    const navigate = settingsAiProviderRoute.useNavigate();
    return (
      <SettingsScreen
        section={section}
        onNavigate={(next) => void navigate({ search: { section: next } })}
        reading={<ReadingSection />}
        data={<YourDataSection />}
      />
    );
  },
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
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;

declare module '@tanstack/react-router' {
  interface Register {
    router: AppRouter;
  }
}
