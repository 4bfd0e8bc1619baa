// Income sources, entries, totals and recurring income templates.

export type IncomeType = 'employment' | 'freelance' | 'investment' | 'other';

export interface IncomeSource {
  id: number;
  name: string;
  income_type: IncomeType;
  created_at: string;
  updated_at: string;
}

export interface IncomeSourceWithLastEntry {
  id: number;
  name: string;
  income_type: IncomeType;
  last_amount_cents: number | null;
  /** YYYY-MM */
  last_month: string | null;
  created_at: string;
  updated_at: string;
}

export interface IncomeEntry {
  id: number;
  source_id: number;
  source_name: string;
  income_type: IncomeType;
  amount_cents: number;
  date: string;
  month: string;
  account_id: number | null;
  created_at: string;
  updated_at: string;
}

export interface IncomeTotal {
  total_cents: number;
  month: string;
}

export interface IncomeSourceYearTotal {
  source_id: number;
  year: number;
  total_cents: number;
}

export interface RecurringIncomeTemplate {
  id: number;
  source_id: number;
  source_name: string;
  income_type: IncomeType;
  amount_cents: number;
  day_of_month: number;
  account_id: number | null;
  is_active: boolean;
  created_at: string;
  updated_at: string;
}
