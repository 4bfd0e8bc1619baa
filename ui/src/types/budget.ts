// Budget groups, categories, month status, dashboard figures and templates.

export interface BudgetGroup {
  id: number;
  name: string;
  sort_order: number;
  created_at: string;
  is_deleted: boolean;
}

export interface BudgetCategory {
  id: number;
  group_id: number;
  name: string;
  target_cents: number;
  sort_order: number;
  created_at: string;
}

export interface BudgetCategoryStatus {
  id: number;
  group_id: number;
  name: string;
  target_cents: number;
  spent_cents: number;
  is_deleted: boolean;
}

export interface BudgetSummary {
  total_target_cents: number;
  total_spent_cents: number;
  remaining_cents: number;
  /** YYYY-MM */
  month: string;
  average_monthly_income_cents: number;
  income_month_count: number;
}

export interface DashboardBudgetCategory {
  id: number;
  name: string;
  group_name: string;
  target_cents: number;
  spent_cents: number;
  percentage: number;
}

export interface SpendingByCategory {
  category_id: number;
  category_name: string;
  spent_cents: number;
}

export interface SystemBudgetTemplateSummary {
  id: string;
  name: string;
  description: string | null;
}

export interface TemplateCategoryDetail {
  name: string;
  target_cents: number | null;
}

export interface TemplateGroupDetail {
  name: string;
  categories: TemplateCategoryDetail[];
}

export interface SystemBudgetTemplateDetail {
  id: string;
  name: string;
  description: string | null;
  groups: TemplateGroupDetail[];
}

export interface TemplateTargetOverride {
  group_name: string;
  category_name: string;
  target_cents: number;
}

export interface ApplyBudgetTemplateResult {
  groups_created: number;
  categories_created: number;
  skipped_groups: string[];
}

export interface BudgetTemplateExportResult {
  path: string;
}
