// The typed road to the backend. Every application command is listed here once
// with its argument object (keys exactly as the backend reads them) and its
// result; `invoke` and every query and mutation hook are typed from this map.
// The shell's own add-on commands ("plugin:...") are typed in addons.ts.

import { invoke as transportInvoke } from './transport';
import type {
  AccountCurrency,
  AccountType,
  Account,
  ActionResult,
  ActiveProfile,
  AddMaintenanceTaskInput,
  AiConfigResponse,
  ApplyBudgetTemplateResult,
  AccountEarmarkBreakdown,
  AssetType,
  AuthState,
  AuthorizeEntry,
  BackupResult,
  BudgetCategory,
  BudgetCategoryStatus,
  BudgetGroup,
  BudgetSummary,
  BudgetTemplateExportResult,
  CategoryCompareRow,
  ChatAttachmentInfo,
  ChatConversation,
  ChatMessage,
  ClipboardImageSaveResult,
  ConfirmResult,
  ConfirmTransaction,
  Country,
  CreateMaintenanceTaskInput,
  DashboardBudgetCategory,
  Dataset,
  DbStatus,
  DeleteServiceLogResult,
  Expense,
  FileValidationResult,
  FinancialHealthDetail,
  FinancialHealthSummary,
  IncomeEntry,
  IncomeSource,
  IncomeSourceWithLastEntry,
  IncomeSourceYearTotal,
  IncomeTotal,
  IncomeType,
  LogCustomServiceInput,
  LogCustomServiceResult,
  LogMaintenanceServiceInput,
  LogServiceResult,
  LoginIntent,
  MaintenanceAlertSummary,
  MaintenanceServiceLogEntry,
  MaintenanceTaskBaseline,
  MaintenanceTaskWithStatus,
  NetWorthChange,
  NetWorthCurrent,
  NetWorthPeriod,
  NetWorthSnapshot,
  NetWorthSnapshotSummary,
  OnboardingStatus,
  PassiveAsset,
  PickerGateStatus,
  Project,
  ProjectAdviceResponse,
  ProjectAllocationInput,
  ProjectContribution,
  ProjectImage,
  ProjectImageMeta,
  ProjectPace,
  ProjectSavedTotal,
  ProjectThumbnail,
  ProjectionInput,
  RecurringExpenseTemplate,
  RecurringIncomeTemplate,
  RetirementInput,
  SavingsProjectsSummary,
  SendMessageResult,
  SpendingByCategory,
  SpendingTrendsData,
  Subdivision,
  SuggestedAllocationResponse,
  SystemBudgetTemplateDetail,
  SystemBudgetTemplateSummary,
  TemplateTargetOverride,
  TestConnectionResponse,
  TfsaAccumulatedLimit,
  TrendsInsightResponse,
  UpdateServiceLogInput,
  UpdateServiceLogResult,
  UserAvatar,
  UserProfile,
  Vehicle,
  VehicleCatalogStatus,
  VehicleMake,
  VehicleModel,
  VehicleWithTasks,
  YearlySummaryData,
} from '../types';

/** The argument object of a command that takes none. */
export type NoArgs = Record<string, never>;

interface Cmd<A, R> {
  args: A;
  result: R;
}
type Read<R> = Cmd<NoArgs, R>;

type Id = { id: number };
type YearMonth = { year: number; month: number };

interface AccountFields {
  name: string;
  institution: string;
  account_type: AccountType;
  currency: AccountCurrency;
}

// Optional inputs that the backend must receive as null when left out are
// typed `T | null` without `?`, so no caller can drop them by accident.
interface ExpenseFields {
  merchant: string;
  amount_cents: number;
  budget_category_id: number;
  date: string;
  account_id: number | null;
}

interface IncomeEntryFields {
  source_id: number;
  amount_cents: number;
  date: string;
  account_id: number | null;
}

interface RecurringExpenseFields {
  merchant: string;
  amount_cents: number;
  budget_category_id: number;
  day_of_month: number;
}

interface RecurringIncomeFields {
  source_id: number;
  amount_cents: number;
  day_of_month: number;
  account_id: number | null;
}

interface ProjectFields {
  name: string;
  target_cents: number;
  target_date?: string | null;
  priority?: number | null;
  icon?: string | null;
  color?: string | null;
}

interface VehicleFields {
  make: string | null;
  model: string | null;
  year: number | null;
}

export interface ProfileFields {
  first_name?: string | null;
  last_name?: string | null;
  birth_date?: string | null;
  income_bracket?: string | null;
  income_bracket_currency?: string | null;
  country_code?: string | null;
  subdivision_code?: string | null;
}

export interface CommandMap {
  // Datasets, backup, onboarding, reset
  select_dataset: Cmd<{ dataset_id: string }, null>;
  list_datasets: Read<Dataset[]>;
  create_dataset: Read<Dataset>;
  rename_dataset: Cmd<{ dataset_id: string; label: string }, Dataset>;
  delete_dataset: Cmd<{ dataset_id: string }, null>;
  check_picker_gate: Read<PickerGateStatus>;
  mark_picker_passed: Read<null>;
  get_active_profile: Read<ActiveProfile>;
  get_active_dataset_id: Read<string | null>;
  export_backup: Read<BackupResult | null>;
  /** false when the open dialog was cancelled. */
  import_backup: Read<boolean>;
  can_choose_files: Read<boolean>;
  get_db_status: Read<DbStatus>;
  check_onboarding_status: Read<OnboardingStatus>;
  complete_onboarding: Read<null>;
  delete_all_data: Read<null>;

  // Accounts
  create_account: Cmd<AccountFields, Account>;
  get_accounts: Read<Account[]>;
  update_account_balance: Cmd<Id & { balance_cents: number }, Account>;
  update_account: Cmd<Id & AccountFields, Account>;
  delete_account: Cmd<Id, null>;

  // Passive assets
  create_asset: Cmd<{ name: string; asset_type: AssetType; value_cents: number }, PassiveAsset>;
  get_assets: Read<PassiveAsset[]>;
  update_asset_value: Cmd<Id & { value_cents: number }, PassiveAsset>;
  update_asset: Cmd<Id & { name: string; asset_type: AssetType }, PassiveAsset>;
  delete_asset: Cmd<Id, null>;

  // Net worth
  get_current_net_worth: Read<NetWorthCurrent>;
  get_recent_net_worth_snapshots: Cmd<{ limit: number }, NetWorthSnapshotSummary[]>;
  record_net_worth_snapshot: Read<NetWorthSnapshot>;
  get_net_worth_history: Cmd<{ period: NetWorthPeriod }, NetWorthSnapshot[]>;
  get_net_worth_change: Cmd<{ period: NetWorthPeriod }, NetWorthChange>;

  // Budgets and templates
  create_budget_group: Cmd<{ name: string }, BudgetGroup>;
  get_budget_groups: Read<BudgetGroup[]>;
  get_budget_groups_for_month: Cmd<YearMonth, BudgetGroup[]>;
  create_budget_category: Cmd<{ group_id: number; name: string; target_cents: number }, BudgetCategory>;
  get_budget_categories: Cmd<{ group_id: number }, BudgetCategory[]>;
  reorder_budget_categories: Cmd<{ group_id: number; category_ids: number[] }, BudgetCategory[]>;
  update_budget_group: Cmd<Id & { name: string }, BudgetGroup>;
  update_budget_category: Cmd<Id & { name: string | null; target_cents: number | null }, BudgetCategory>;
  delete_budget_category: Cmd<Id, null>;
  delete_budget_group: Cmd<Id, null>;
  get_budget_status: Cmd<YearMonth, BudgetCategoryStatus[]>;
  get_all_budget_categories: Read<BudgetCategory[]>;
  /** null when the open dialog was cancelled. */
  import_budget_template: Read<ApplyBudgetTemplateResult | null>;
  /** null when the save dialog was cancelled. */
  export_budget_template: Read<BudgetTemplateExportResult | null>;
  list_system_templates: Read<SystemBudgetTemplateSummary[]>;
  get_system_template_detail: Cmd<{ template_id: string; locale?: 'en' | 'fr' }, SystemBudgetTemplateDetail>;
  apply_system_template: Cmd<
    { template_id: string; overrides?: TemplateTargetOverride[]; locale?: 'en' | 'fr' },
    ApplyBudgetTemplateResult
  >;
  get_budget_summary: Cmd<YearMonth, BudgetSummary>;
  get_top_budget_categories: Cmd<YearMonth & { limit: number }, DashboardBudgetCategory[]>;
  get_spending_breakdown: Cmd<YearMonth, SpendingByCategory[]>;

  // Expenses, recurring expenses, statement import
  create_expense: Cmd<ExpenseFields, Expense>;
  get_expenses: Cmd<YearMonth, Expense[]>;
  get_latest_expense: Read<Expense | null>;
  update_expense: Cmd<Id & ExpenseFields, Expense>;
  delete_expense: Cmd<Id, null>;
  validate_cc_file: Cmd<{ file_path: string }, FileValidationResult>;
  save_import_clipboard_image: Cmd<{ bytes_base64: string; extension: string }, ClipboardImageSaveResult>;
  import_cc_statement: Cmd<{ file_path: string }, null>;
  confirm_import: Cmd<{ transactions: ConfirmTransaction[] }, ConfirmResult>;
  create_recurring_template: Cmd<RecurringExpenseFields, RecurringExpenseTemplate>;
  get_recurring_templates: Read<RecurringExpenseTemplate[]>;
  update_recurring_template: Cmd<
    Id & RecurringExpenseFields & { is_active: boolean },
    RecurringExpenseTemplate
  >;
  delete_recurring_template: Cmd<Id, null>;
  apply_recurring_expenses: Cmd<YearMonth, Expense[]>;

  // Income
  create_income_source: Cmd<{ name: string; income_type: IncomeType }, IncomeSource>;
  get_income_sources: Read<IncomeSourceWithLastEntry[]>;
  update_income_source: Cmd<Id & { name: string; income_type: IncomeType }, IncomeSource>;
  delete_income_source: Cmd<Id, null>;
  create_income_entry: Cmd<IncomeEntryFields, IncomeEntry>;
  update_income_entry: Cmd<Id & IncomeEntryFields, IncomeEntry>;
  delete_income_entry: Cmd<Id, null>;
  get_income_entries: Cmd<{ source_id: number | null }, IncomeEntry[]>;
  get_income_entries_by_month: Cmd<YearMonth, IncomeEntry[]>;
  get_income_total: Cmd<YearMonth, IncomeTotal>;
  get_income_source_year_totals: Cmd<{ year: number }, IncomeSourceYearTotal[]>;
  create_recurring_income_template: Cmd<RecurringIncomeFields, RecurringIncomeTemplate>;
  get_recurring_income_templates: Read<RecurringIncomeTemplate[]>;
  update_recurring_income_template: Cmd<
    Id & RecurringIncomeFields & { is_active: boolean },
    RecurringIncomeTemplate
  >;
  delete_recurring_income_template: Cmd<Id, null>;

  // Reports and planning
  get_spending_trends: Cmd<{ months: number }, SpendingTrendsData>;
  get_yearly_summary: Cmd<{ year: number }, YearlySummaryData>;
  get_projection_input: Read<ProjectionInput>;
  get_financial_health_summary: Read<FinancialHealthSummary>;
  get_financial_health_detail: Read<FinancialHealthDetail>;
  set_emergency_fund_target: Cmd<{ months: number }, null>;
  get_retirement_pension_cents: Read<number | null>;
  set_retirement_pension_cents: Cmd<{ cents: number }, null>;
  get_retirement_employer_pension_cents: Read<number | null>;
  set_retirement_employer_pension_cents: Cmd<{ cents: number }, null>;
  get_retirement_employer_pension_start_age: Read<number | null>;
  set_retirement_employer_pension_start_age: Cmd<{ years: number }, null>;
  get_retirement_pension_tax_rate_percent: Read<number | null>;
  set_retirement_pension_tax_rate_percent: Cmd<{ percent: number }, null>;
  clear_retirement_pension_tax_rate_percent: Read<null>;
  get_retirement_age_override: Read<number | null>;
  set_retirement_age_override: Cmd<{ years: number }, null>;
  get_retirement_input: Read<RetirementInput>;
  get_tfsa_accumulated_limit: Read<TfsaAccumulatedLimit | null>;

  // Savings projects
  create_project: Cmd<ProjectFields, Project>;
  update_project: Cmd<Id & ProjectFields, Project>;
  reorder_projects: Cmd<{ project_ids: number[] }, Project[]>;
  archive_project: Cmd<Id, Project>;
  get_projects: Read<Project[]>;
  create_project_contribution: Cmd<
    { project_id: number; account_id: number; amount_cents: number; date: string },
    ProjectContribution
  >;
  confirm_project_allocations: Cmd<{ allocations: ProjectAllocationInput[] }, ProjectContribution[]>;
  delete_project_contribution: Cmd<Id, ProjectContribution>;
  get_project_contributions: Cmd<{ project_id: number }, ProjectContribution[]>;
  get_project_saved_totals: Read<ProjectSavedTotal[]>;
  get_account_earmark_breakdown: Cmd<{ account_id: number }, AccountEarmarkBreakdown>;
  get_savings_projects_summary: Read<SavingsProjectsSummary>;
  get_suggested_allocation: Read<SuggestedAllocationResponse>;
  get_project_pace: Read<ProjectPace[]>;
  /** Answers the skipped month, "YYYY-MM". */
  skip_suggested_allocation_for_month: Read<string>;
  clear_suggested_allocation_skip: Read<null>;
  /** Answers the file's name. */
  validate_project_image: Cmd<{ file_path: string }, string>;
  get_project_image: Cmd<{ project_id: number }, ProjectImage | null>;
  get_project_thumbnails: Read<ProjectThumbnail[]>;
  set_project_image: Cmd<{ project_id: number; file_path: string }, ProjectImageMeta>;
  remove_project_image: Cmd<{ project_id: number }, null>;

  // Vehicle maintenance
  get_maintenance_task_baselines: Read<MaintenanceTaskBaseline[]>;
  create_vehicle: Cmd<
    VehicleFields & {
      odometer_km: number;
      use_default_template: boolean | null;
      custom_tasks: CreateMaintenanceTaskInput[] | null;
    },
    Vehicle
  >;
  get_vehicles: Read<Vehicle[]>;
  get_vehicle: Cmd<Id, VehicleWithTasks>;
  update_vehicle: Cmd<Id & VehicleFields, Vehicle>;
  delete_vehicle: Cmd<Id, null>;
  update_maintenance_task: Cmd<
    { task_id: number; interval_km: number; interval_months: number },
    MaintenanceTaskWithStatus
  >;
  add_maintenance_task: Cmd<{ input: AddMaintenanceTaskInput }, MaintenanceTaskWithStatus>;
  update_vehicle_odometer: Cmd<{ vehicle_id: number; odometer_km: number }, VehicleWithTasks>;
  log_maintenance_service: Cmd<{ input: LogMaintenanceServiceInput }, LogServiceResult>;
  log_custom_service: Cmd<{ input: LogCustomServiceInput }, LogCustomServiceResult>;
  get_service_history: Cmd<{ vehicle_id: number }, MaintenanceServiceLogEntry[]>;
  update_service_log: Cmd<{ input: UpdateServiceLogInput }, UpdateServiceLogResult>;
  delete_service_log: Cmd<{ log_id: number }, DeleteServiceLogResult>;
  get_maintenance_alert_summary: Read<MaintenanceAlertSummary>;
  get_vehicle_catalog_status: Read<VehicleCatalogStatus>;
  get_vehicle_makes: Read<VehicleMake[]>;
  get_vehicle_models: Cmd<{ make: string; year: number }, VehicleModel[]>;

  // Cloud sign-in and profiles
  start_login: Cmd<{ intent?: LoginIntent | null; entry: AuthorizeEntry }, null>;
  handle_auth_callback: Cmd<{ callback_url: string }, null>;
  get_auth_session: Read<AuthState>;
  continue_cloud_session: Read<null>;
  sign_out: Read<null>;
  get_user_profile: Read<UserProfile | null>;
  save_user_profile: Cmd<ProfileFields, UserProfile>;
  get_user_avatar: Read<UserAvatar | null>;
  set_user_avatar: Cmd<{ file_path: string }, UserAvatar>;
  get_countries: Read<Country[]>;
  get_subdivisions: Cmd<{ country_code: string }, Subdivision[]>;

  // AI providers
  get_ai_config: Read<AiConfigResponse>;
  save_aws_credentials: Cmd<{ access_key: string; secret_key: string; region: string }, null>;
  save_openai_credentials: Cmd<{ api_key: string }, null>;
  clear_ai_credentials: Read<null>;
  test_ai_connection: Read<TestConnectionResponse>;

  // AI assistant
  send_chat_message: Cmd<
    { message: string; conversation_id: number | null; agent_id: string; attachment_path: string | null },
    SendMessageResult
  >;
  validate_chat_attachment: Cmd<{ file_path: string }, ChatAttachmentInfo>;
  get_chat_messages: Cmd<{ conversation_id: number }, ChatMessage[]>;
  execute_chat_action: Cmd<{ conversation_id: number; action_type: string; params: unknown }, ActionResult>;
  record_chat_action_cancelled: Cmd<{ conversation_id: number; action_type: string }, null>;
  list_conversations: Cmd<{ agent_id: string }, ChatConversation[]>;
  generate_trends_insight: Cmd<
    { months: number; window_label: string; locale: 'en' | 'fr'; categories: CategoryCompareRow[] },
    TrendsInsightResponse
  >;
  generate_project_advice: Cmd<
    {
      project_name: string;
      remaining_cents: number;
      required_monthly_cents: number;
      actual_monthly_cents: number | null;
      months_to_target: number | null;
      locale: 'en' | 'fr';
    },
    ProjectAdviceResponse
  >;
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]['args'];
export type CommandResult<K extends CommandName> = CommandMap[K]['result'];

/** Commands whose argument object is empty may be invoked without one. */
type ArgsParam<K extends CommandName> = CommandArgs<K> extends NoArgs
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/**
 * Runs a backend command. Resolves with its result; rejects with the raw
 * error value (the backend's error object, or the shell's refusal text).
 */
export function invoke<K extends CommandName>(cmd: K, ...[args]: ArgsParam<K>): Promise<CommandResult<K>> {
  return transportInvoke<CommandResult<K>>(cmd, (args ?? {}) as Record<string, unknown>);
}

/** The same call for generic code that holds the argument object as a value. */
export function invokeCommand<K extends CommandName>(cmd: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  return transportInvoke<CommandResult<K>>(cmd, args as Record<string, unknown>);
}

/** The interface language as the AI commands expect it. */
export function backendLocale(language: string | undefined): 'en' | 'fr' {
  return language?.startsWith('fr') ? 'fr' : 'en';
}
