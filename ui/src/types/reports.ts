// Reports and planning: financial health, yearly summary, trends, retirement and projection inputs.

export type WaterfallStep =
  | 'build_emergency_fund'
  | 'pay_high_interest_debt'
  | 'contribute_registered_accounts'
  | 'invest_surplus';

export type ReasoningKey = 'build_emergency_fund' | 'pay_debt' | 'contribute_registered' | 'invest_surplus';

export interface ReasoningParams {
  coverage_months: number | null;
  target_months: number;
  credit_card_debt_cents: number;
  avg_monthly_surplus_cents: number;
  liquid_savings_cents: number;
  avg_monthly_expenses_cents: number;
}

export type EmergencyFundStatus = 'underfunded' | 'approaching' | 'funded';

export interface EmergencyFundSummary {
  coverage_months: number | null;
  target_months: number;
  progress_ratio: number;
  status: EmergencyFundStatus;
}

export interface SavingsSummary {
  savings_rate_percent: number | null;
  avg_monthly_surplus_cents: number | null;
}

export interface WaterfallSummary {
  current_step: WaterfallStep;
  action_line_key: ReasoningKey;
}

export interface FinancialHealthSummary {
  data_sufficient: boolean;
  emergency_fund: EmergencyFundSummary | null;
  savings: SavingsSummary | null;
  waterfall: WaterfallSummary;
}

export interface FinancialHealthFigures {
  liquid_savings_cents: number;
  avg_monthly_expenses_cents: number;
  avg_monthly_income_cents: number;
  credit_card_debt_cents: number;
  expense_month_count: number;
  income_month_count: number;
}

export interface WaterfallDetail {
  current_step: WaterfallStep;
  completed_steps: WaterfallStep[];
  reasoning_key: ReasoningKey;
  reasoning_params: ReasoningParams;
}

export interface DiscretionaryCategory {
  category_id: number;
  category_name: string;
  group_name: string;
  avg_monthly_spend_cents: number;
}

export interface MonthlySurplusPoint {
  month: string;
  income_cents: number;
  expense_cents: number;
  surplus_cents: number;
}

export interface FinancialHealthDetail {
  data_sufficient: boolean;
  emergency_fund: EmergencyFundSummary | null;
  savings: SavingsSummary | null;
  figures: FinancialHealthFigures;
  waterfall: WaterfallDetail;
  top_discretionary_categories: DiscretionaryCategory[];
  monthly_surplus_trend: MonthlySurplusPoint[];
}

export interface YearlyCategorySpend {
  category_id: number;
  category_name: string;
  spent_cents: number;
}

export interface MonthlySpendTotal {
  month: string;
  total_cents: number;
}

export interface YearlySummaryData {
  year: number;
  is_current_year: boolean;
  total_spent_cents: number;
  total_income_cents: number;
  cash_flow_net_cents: number;
  net_worth_gain_cents: number | null;
  net_worth_gain_available: boolean;
  top_categories: YearlyCategorySpend[];
  monthly_totals: MonthlySpendTotal[];
  all_categories: YearlyCategorySpend[];
  available_years: number[];
}

export interface MonthlySpendByCategory {
  month: string;
  category_id: number;
  category_name: string;
  spent_cents: number;
}

export type CategoryCompareStatus = 'no_target' | 'on_track' | 'under' | 'over';

export interface CategoryCompareRow {
  category_id: number;
  category_name: string;
  avg_cents: number;
  target_cents: number | null;
  delta_pct: number | null;
  status: CategoryCompareStatus;
}

export interface SpendingTrendsData {
  by_category: MonthlySpendByCategory[];
  totals: MonthlySpendTotal[];
  category_compare: CategoryCompareRow[];
}

export interface AccountBalanceByType {
  account_type: string;
  total_cents: number;
}

export interface AssetValueByType {
  asset_type: string;
  total_cents: number;
}

export interface RetirementInput {
  account_balances: AccountBalanceByType[];
  avg_monthly_income_cents: number;
  avg_monthly_expense_cents: number;
  income_month_count: number;
  expense_month_count: number;
}

export interface ProjectionInput {
  account_balances: AccountBalanceByType[];
  asset_values: AssetValueByType[];
  avg_monthly_income_cents: number;
  avg_monthly_expense_cents: number;
  income_month_count: number;
  expense_month_count: number;
}

export interface TfsaAccumulatedLimit {
  total_cents: number;
  eligible_from_year: number;
  known_through_year: number;
}
