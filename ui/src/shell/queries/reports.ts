// Financial health, yearly summary, spending trends, retirement and projection.

import { useMutation, useQuery, useQueryClient, type QueryKey } from '@tanstack/react-query';
import { backendLocale, invoke, invokeCommand, type CommandArgs } from '../client';
import type { CategoryCompareRow } from '../../types';
import { commandMutation } from './factory';
import { queryKeys } from './keys';

const TRENDS_INSIGHT_STALE_MS = 15 * 60 * 1000;

export const useFinancialHealthSummary = () =>
  useQuery({
    queryKey: queryKeys.financialHealthSummary(),
    queryFn: () => invoke('get_financial_health_summary'),
  });

export const useFinancialHealthDetail = () =>
  useQuery({
    queryKey: queryKeys.financialHealthDetail(),
    queryFn: () => invoke('get_financial_health_detail'),
  });

export const useSetEmergencyFundTarget = commandMutation('set_emergency_fund_target', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.financialHealth() });
  },
});

export const useYearlySummary = (year: number) =>
  useQuery({ queryKey: queryKeys.yearlySummary(year), queryFn: () => invoke('get_yearly_summary', { year }) });

export const useSpendingTrends = (months: number) =>
  useQuery({ queryKey: queryKeys.spendingTrends(months), queryFn: () => invoke('get_spending_trends', { months }) });

/**
 * A short digest of the comparison rows (53-bit string hash of their JSON):
 * the insight's cache key carries it, so figures changed by a write never show
 * an insight written about the old ones.
 */
export function rowsDigest(rows: readonly CategoryCompareRow[]): string {
  const text = JSON.stringify(rows);
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return `${rows.length}-${(4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36)}`;
}

/** The insight's gate, as the backend's: at least one row with a target above 0. */
export function trendsInsightGatePasses(rows: readonly CategoryCompareRow[]): boolean {
  return rows.some((row) => (row.target_cents ?? 0) > 0);
}

export interface TrendsInsightRequest {
  months: number;
  windowLabel: string;
  /** The interface language the insight is written in. */
  language: string;
  /** Sent with the request; the key holds their digest. */
  categories: readonly CategoryCompareRow[];
  enabled: boolean;
}

/** AI-written and costly: fresh for 15 minutes, never retried, cached per language and figures. */
export function useTrendsInsight({ months, windowLabel, language, categories, enabled }: TrendsInsightRequest) {
  return useQuery({
    queryKey: queryKeys.trendsInsight(months, language, rowsDigest(categories)),
    queryFn: () =>
      invoke('generate_trends_insight', {
        months,
        window_label: windowLabel,
        locale: backendLocale(language),
        categories: [...categories],
      }),
    enabled,
    staleTime: TRENDS_INSIGHT_STALE_MS,
    retry: false,
  });
}

export const useProjectionInput = () =>
  useQuery({ queryKey: queryKeys.projectionInput(), queryFn: () => invoke('get_projection_input') });

export const useRetirementInput = () =>
  useQuery({ queryKey: queryKeys.retirementInput(), queryFn: () => invoke('get_retirement_input') });

// --- Retirement settings: each a read and its save (the tax rate also a clear),
// which refresh that one setting only.

type SettingGetter =
  | 'get_retirement_pension_cents'
  | 'get_retirement_employer_pension_cents'
  | 'get_retirement_employer_pension_start_age'
  | 'get_retirement_pension_tax_rate_percent'
  | 'get_retirement_age_override';
type SettingSetter =
  | 'set_retirement_pension_cents'
  | 'set_retirement_employer_pension_cents'
  | 'set_retirement_employer_pension_start_age'
  | 'set_retirement_pension_tax_rate_percent'
  | 'set_retirement_age_override';

function retirementSetting(
  key: QueryKey,
  get: SettingGetter,
  set: SettingSetter,
  toArgs: (value: number) => CommandArgs<SettingSetter>,
) {
  return function useSetting() {
    const qc = useQueryClient();
    const query = useQuery({ queryKey: key, queryFn: () => invoke(get) });
    const save = useMutation<null, unknown, number>({
      mutationKey: [set],
      mutationFn: (value) => invokeCommand(set, toArgs(value)),
      onSuccess: (_, value) => {
        // The saved value shows at once; the read confirms it.
        qc.setQueryData(key, value);
        void qc.invalidateQueries({ queryKey: key });
      },
    });
    return { query, save };
  };
}

export const useRetirementPensionSetting = retirementSetting(
  queryKeys.retirementPension(),
  'get_retirement_pension_cents',
  'set_retirement_pension_cents',
  (cents) => ({ cents }),
);
export const useRetirementEmployerPensionSetting = retirementSetting(
  queryKeys.retirementEmployerPension(),
  'get_retirement_employer_pension_cents',
  'set_retirement_employer_pension_cents',
  (cents) => ({ cents }),
);
export const useRetirementEmployerPensionStartAgeSetting = retirementSetting(
  queryKeys.retirementEmployerPensionStartAge(),
  'get_retirement_employer_pension_start_age',
  'set_retirement_employer_pension_start_age',
  (years) => ({ years }),
);
export const useRetirementAgeOverrideSetting = retirementSetting(
  queryKeys.retirementAgeOverride(),
  'get_retirement_age_override',
  'set_retirement_age_override',
  (years) => ({ years }),
);

const useTaxRateBase = retirementSetting(
  queryKeys.retirementPensionTaxRate(),
  'get_retirement_pension_tax_rate_percent',
  'set_retirement_pension_tax_rate_percent',
  (percent) => ({ percent }),
);
const useClearTaxRate = commandMutation('clear_retirement_pension_tax_rate_percent', {
  onSuccess: ({ qc }) => {
    qc.setQueryData(queryKeys.retirementPensionTaxRate(), null);
    void qc.invalidateQueries({ queryKey: queryKeys.retirementPensionTaxRate() });
  },
});
export function useRetirementPensionTaxRateSetting() {
  return { ...useTaxRateBase(), clear: useClearTaxRate() };
}
