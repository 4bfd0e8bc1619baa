import { useMemo } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { rowsDigest, trendsInsightGatePasses, useAiAvailability, useTrendsInsight } from '../../../shell/queries';
import { useDebouncedValue } from '../../../lib/useDebouncedValue';
import type { CategoryCompareRow } from '../../../types';
import { Button, Card, CardContent } from '../../../ui';
import {
  WrittenAnswer,
  WrittenAnswerFailed,
  WrittenAnswerNotConfigured,
  WrittenAnswerPending,
} from '../../../frame/WrittenAnswer';

/** How long the window, the language, its label and the rows must stay put before the AI is asked. */
export const INSIGHT_DEBOUNCE_MS = 400;

interface RowsEntry {
  digest: string;
  rows: readonly CategoryCompareRow[];
}
const sameRows = (a: RowsEntry, b: RowsEntry) => a.digest === b.digest;

/**
 * The AI's few sentences on the comparison: asked once the inputs have settled,
 * the rows pass the gate and a provider can answer. An answer is shown only for
 * the figures on screen.
 */
export function InsightPanel({
  rows,
  months,
  windowLabel,
}: {
  rows: readonly CategoryCompareRow[];
  months: number;
  windowLabel: string;
}) {
  const { t, i18n } = useTranslation();
  const availability = useAiAvailability();
  const language = i18n.language;
  const entry = useMemo<RowsEntry>(() => ({ digest: rowsDigest(rows), rows }), [rows]);

  const settledMonths = useDebouncedValue(months, INSIGHT_DEBOUNCE_MS);
  const settledLanguage = useDebouncedValue(language, INSIGHT_DEBOUNCE_MS);
  const settledLabel = useDebouncedValue(windowLabel, INSIGHT_DEBOUNCE_MS);
  const settledRows = useDebouncedValue(entry, INSIGHT_DEBOUNCE_MS, sameRows);
  const settled =
    settledMonths === months &&
    settledLanguage === language &&
    settledLabel === windowLabel &&
    settledRows.digest === entry.digest;

  const gatePasses = trendsInsightGatePasses(rows);
  const insight = useTrendsInsight({
    months: settledMonths,
    windowLabel: settledLabel,
    language: settledLanguage,
    categories: settledRows.rows,
    enabled: gatePasses && trendsInsightGatePasses(settledRows.rows) && availability === 'available' && settled,
  });

  if (!gatePasses) {
    return (
      <Card size="sm">
        <CardContent className="insights-slot">
          <h2 className="insights-slot__title">{t('insights.insightGateTitle')}</h2>
          <p className="insights-slot__body">{t('spendingTrends.insightGateEmpty')}</p>
          <div>
            <Button variant="outline" size="sm" asChild>
              <Link to="/spending/budget">{t('insights.insightGateAction')}</Link>
            </Button>
          </div>
        </CardContent>
      </Card>
    );
  }
  if (availability === 'unavailable') {
    return (
      <WrittenAnswerNotConfigured text={t('spendingTrends.insightNotConfigured')}>
        {t('insights.insightManualPath')}
      </WrittenAnswerNotConfigured>
    );
  }
  const pending = <WrittenAnswerPending text={t('spendingTrends.insightSkeleton')} />;
  if (availability === 'resolving' || !settled) return pending;
  if (insight.data && (insight.isFetching || !insight.isError)) {
    const { headline, body, tone, window_label } = insight.data;
    return <WrittenAnswer headline={headline} body={body} tone={tone} badge={window_label} />;
  }
  if (insight.isError && !insight.isFetching) {
    return (
      <WrittenAnswerFailed
        error={insight.error}
        fallbackKey="spendingTrends.insightError"
        retryKey="spendingTrends.insightRetry"
        onRetry={() => void insight.refetch()}
      >
        {t('insights.insightManualPath')}
      </WrittenAnswerFailed>
    );
  }
  return pending;
}
