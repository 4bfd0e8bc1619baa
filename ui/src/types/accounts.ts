// Accounts, passive assets and net worth. Every amount is a whole number of cents.

export type AccountType =
  | 'chequing'
  | 'savings'
  | 'tfsa'
  | 'rrsp'
  | 'fhsa'
  | 'non_registered'
  | 'crypto'
  | 'credit_card';

export type AccountCurrency = 'CAD' | 'USD';

export interface Account {
  id: number;
  name: string;
  institution: string;
  account_type: AccountType;
  currency: AccountCurrency;
  balance_cents: number;
  created_at: string;
  updated_at: string;
}

export type AssetType = 'real_estate' | 'vehicle' | 'business' | 'other';

export interface PassiveAsset {
  id: number;
  name: string;
  asset_type: AssetType;
  value_cents: number;
  created_at: string;
  updated_at: string;
}

/** The ten buckets of a snapshot, stored as JSON text in `breakdown_json`. */
export interface NetWorthBreakdown {
  cash_cents: number;
  crypto_cents: number;
  housing_cents: number;
  tfsa_cents: number;
  rrsp_cents: number;
  fhsa_cents: number;
  non_registered_cents: number;
  business_cents: number;
  vehicles_cents: number;
  other_cents: number;
}

export interface NetWorthSnapshot {
  id: number;
  total_cents: number;
  /** YYYY-MM-DD (UTC). */
  snapshot_date: string;
  /** A `NetWorthBreakdown` as JSON text. */
  breakdown_json: string;
  created_at: string;
}

export interface NetWorthSnapshotSummary {
  total_cents: number;
  snapshot_date: string;
}

export interface NetWorthCurrent {
  total_cents: number;
  cash_cents: number;
  investments_cents: number;
  assets_cents: number;
  liabilities_cents: number;
}

export type NetWorthDirection = 'up' | 'down' | 'flat';

export interface NetWorthChange {
  absolute_change_cents: number;
  /** 12.5 means 12.5 %. */
  percentage_change: number;
  direction: NetWorthDirection;
}

/** "6m" and "1y" select a window; any other text means all time. */
export type NetWorthPeriod = '6m' | '1y' | 'all';
