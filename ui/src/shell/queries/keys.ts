// Every key the query cache holds. A key is a family name in kebab case followed
// by its parameters; invalidating a key reaches every cached key that starts with
// the same elements, so `budgetGroups()` also reaches `budgetGroupsForMonth(y, m)`.

import type { NetWorthPeriod } from '../../types';

export const queryKeys = {
  budgetGroups: () => ['budget-groups'] as const,
  budgetGroupsForMonth: (year: number, month: number) => ['budget-groups', year, month] as const,
  budgetCategories: (groupId: number) => ['budget-categories', groupId] as const,
  budgetStatus: (year: number, month: number) => ['budget-status', year, month] as const,
  allBudgetCategories: () => ['all-budget-categories'] as const,
  systemBudgetTemplates: () => ['system-budget-templates'] as const,
  systemBudgetTemplateDetail: (templateId: string, locale: string) =>
    ['system-budget-templates', templateId, locale] as const,
  /** Prefix only: the expense lists are cached under `latestExpense` and `expensesByMonth`. */
  expenses: () => ['expenses'] as const,
  latestExpense: () => ['expenses', 'latest'] as const,
  expensesByMonth: (year: number, month: number) => ['expenses', year, month] as const,
  accounts: () => ['accounts'] as const,
  assets: () => ['assets'] as const,
  budgetSummary: (year: number, month: number) => ['budget-summary', year, month] as const,
  topBudgetCategories: (year: number, month: number) => ['top-budget-categories', year, month] as const,
  netWorthCurrent: () => ['net-worth-current'] as const,
  netWorthSnapshotsRecent: () => ['net-worth-snapshots-recent'] as const,
  spendingBreakdown: (year: number, month: number) => ['spending-breakdown', year, month] as const,
  netWorthHistory: (period: NetWorthPeriod) => ['net-worth-history', period] as const,
  netWorthChange: (period: NetWorthPeriod) => ['net-worth-change', period] as const,
  onboardingStatus: () => ['onboarding-status'] as const,
  datasets: () => ['datasets'] as const,
  activeProfile: () => ['active-profile'] as const,
  activeDatasetId: () => ['active-dataset-id'] as const,
  /** Whether this shell can open a file dialog; it never changes while the page lives. */
  canChooseFiles: () => ['can-choose-files'] as const,
  incomeSources: () => ['income-sources'] as const,
  incomeEntriesByMonth: (year: number, month: number) => ['income-entries-by-month', year, month] as const,
  incomeTotal: (year: number, month: number) => ['income-total', year, month] as const,
  incomeSourceYearTotals: (year: number) => ['income-source-year-totals', year] as const,
  spendingTrends: (months: number) => ['spending-trends', months] as const,
  /** The rows' digest keeps an insight with the figures it was written about. */
  trendsInsight: (months: number, language: string, rowsDigest: string) =>
    ['trends-insight', months, language, rowsDigest] as const,
  yearlySummary: (year: number) => ['yearly-summary', year] as const,
  projectionInput: () => ['projection-input'] as const,
  recurringTemplates: () => ['recurring-templates'] as const,
  recurringIncomeTemplates: () => ['recurring-income-templates'] as const,
  chatConversations: (agentId: string) => ['chat-conversations', agentId] as const,
  maintenance: () => ['maintenance'] as const,
  maintenanceVehicle: (vehicleId: number) => ['maintenance', vehicleId] as const,
  maintenanceHistory: (vehicleId: number) => ['maintenance-history', vehicleId] as const,
  maintenanceTaskBaselines: () => ['maintenance-task-baselines'] as const,
  vehicleCatalog: () => ['vehicle-catalog'] as const,
  vehicleMakes: () => ['vehicle-catalog', 'makes'] as const,
  vehicleModels: (make: string, year: number) => ['vehicle-catalog', 'models', make, year] as const,
  /** Prefix only: reaches both financial-health reads. */
  financialHealth: () => ['financial-health'] as const,
  financialHealthSummary: () => ['financial-health', 'summary'] as const,
  financialHealthDetail: () => ['financial-health', 'detail'] as const,
  retirementPension: () => ['retirement-pension'] as const,
  retirementEmployerPension: () => ['retirement-employer-pension'] as const,
  retirementEmployerPensionStartAge: () => ['retirement-employer-pension-start-age'] as const,
  retirementPensionTaxRate: () => ['retirement-pension-tax-rate'] as const,
  retirementAgeOverride: () => ['retirement-age-override'] as const,
  retirementInput: () => ['retirement-input'] as const,
  auth: {
    session: () => ['auth', 'session'] as const,
  },
  profile: () => ['profile'] as const,
  userAvatar: () => ['user-avatar'] as const,
  countries: () => ['countries'] as const,
  subdivisions: (countryCode: string) => ['subdivisions', countryCode] as const,
  tfsaAccumulatedLimit: () => ['tfsa-accumulated-limit'] as const,
  projects: () => ['projects'] as const,
  projectContributions: (projectId: number) => ['project-contributions', projectId] as const,
  projectAdvice: (projectId: number) => ['project-advice', projectId] as const,
  projectThumbnails: () => ['project-thumbnails'] as const,
  projectSavedTotals: () => ['project-saved-totals'] as const,
  accountEarmarks: (accountId: number) => ['account-earmarks', accountId] as const,
  savingsProjectsSummary: () => ['savings-projects-summary'] as const,
  suggestedAllocation: () => ['suggested-allocation'] as const,
  projectPace: () => ['project-pace'] as const,
};

/** The AI provider settings; the one key outside the factory. */
export const aiConfigKey = ['ai-config'] as const;

/** Family prefixes that writes refresh as a whole. */
export const families = {
  budgetStatus: ['budget-status'],
  budgetCategories: ['budget-categories'],
  budgetSummary: ['budget-summary'],
  topBudgetCategories: ['top-budget-categories'],
  spendingBreakdown: ['spending-breakdown'],
  spendingTrends: ['spending-trends'],
  trendsInsight: ['trends-insight'],
  incomeEntriesByMonth: ['income-entries-by-month'],
  incomeTotal: ['income-total'],
  incomeSourceYearTotals: ['income-source-year-totals'],
  yearlySummary: ['yearly-summary'],
  accountEarmarks: ['account-earmarks'],
} as const;
