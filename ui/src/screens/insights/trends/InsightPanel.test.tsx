import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, testClient } from '../../../shell/queries/test-support';
import { invoke } from '../../../shell/transport';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { CategoryCompareRow } from '../../../types';
import { INSIGHT_DEBOUNCE_MS, InsightPanel } from './InsightPanel';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn(async () => () => {}) }));
vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children }: { to: string; children: ReactNode }) => <a href={to}>{children}</a>,
}));

const food: CategoryCompareRow = {
  category_id: 1,
  category_name: 'Food',
  avg_cents: 45_678,
  target_cents: 40_000,
  delta_pct: 14,
  status: 'over',
};
const fun: CategoryCompareRow = { ...food, category_id: 2, category_name: 'Fun', target_cents: null, delta_pct: null, status: 'no_target' };
const insight = { headline: '<b>Mostly</b> steady', body: 'Food ran 14% over.', tone: 'caution', window_label: '6M' };

const localProfile = { dataset_id: 'default', kind: 'local', label: 'Local', is_signed_in: false };
function answers(extra: Record<string, unknown> = {}) {
  answerCommands({
    get_ai_config: { provider: 'openai', configured: true, region: 'us-east-1' },
    get_active_profile: localProfile,
    generate_trends_insight: insight,
    ...extra,
  });
}

/** Advances the fake clock and lets the queries settle. */
const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function renderPanel(props: { rows: CategoryCompareRow[]; months?: number; windowLabel?: string }, lng: 'en' | 'fr' = 'en') {
  const Providers = providers(testClient(), lng);
  const ui = (p: typeof props) => (
    <Providers>
      <ValuesVisibilityProvider>
        <InsightPanel rows={p.rows} months={p.months ?? 6} windowLabel={p.windowLabel ?? '6M'} />
      </ValuesVisibilityProvider>
    </Providers>
  );
  const view = render(ui(props));
  return { rerender: (next: typeof props) => view.rerender(ui(next)) };
}

beforeEach(() => {
  vi.mocked(invoke).mockClear();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

describe('the trends insight panel', () => {
  it('asks for the rows it opens with, and shows the answer as text', async () => {
    answers();
    renderPanel({ rows: [food, fun] });
    expect(screen.getByText('Reading your trends…')).toBeTruthy();
    await pass(10);
    expect(calls('generate_trends_insight')).toEqual([
      { months: 6, window_label: '6M', locale: 'en', categories: [food, fun] },
    ]);
    // The model's markup stays text.
    expect(screen.getByRole('heading', { name: '<b>Mostly</b> steady' })).toBeTruthy();
    expect(screen.getByText('Food ran 14% over.')).toBeTruthy();
    expect(screen.getByText('6M').className).toContain('ui-badge--caution');
  });

  it('sends nothing new for a window switched and back within the wait', async () => {
    answers();
    const panel = renderPanel({ rows: [food] });
    await pass(INSIGHT_DEBOUNCE_MS);
    expect(calls('generate_trends_insight')).toHaveLength(1);
    panel.rerender({ rows: [{ ...food, avg_cents: 1 }], months: 12, windowLabel: '12M' });
    await pass(200);
    panel.rerender({ rows: [food], months: 6, windowLabel: '6M' });
    await pass(INSIGHT_DEBOUNCE_MS * 2);
    expect(calls('generate_trends_insight')).toHaveLength(1);
    expect(screen.getByText('Food ran 14% over.')).toBeTruthy();
  });

  it('new figures never show the insight on the old ones, and ask again', async () => {
    answers();
    const panel = renderPanel({ rows: [food] });
    await pass(INSIGHT_DEBOUNCE_MS);
    const changed = { ...food, avg_cents: 50_000, delta_pct: 25 };
    panel.rerender({ rows: [changed] });
    await pass(0);
    expect(screen.queryByText('Food ran 14% over.')).toBeNull();
    expect(screen.getByText('Reading your trends…')).toBeTruthy();
    await pass(INSIGHT_DEBOUNCE_MS);
    expect(calls('generate_trends_insight').map((c) => c.categories)).toEqual([[food], [changed]]);
  });

  it('hides the digits of the answer while amounts are hidden', async () => {
    localStorage.setItem('values-hidden', 'true');
    answers();
    renderPanel({ rows: [food] });
    await pass(10);
    expect(screen.getByText('Food ran ••% over.')).toBeTruthy();
  });

  it('a French interface asks in French', async () => {
    answers();
    renderPanel({ rows: [food] }, 'fr');
    await pass(INSIGHT_DEBOUNCE_MS);
    expect(calls('generate_trends_insight')[0]!.locale).toBe('fr');
  });

  it('without a provider says where to set one up and sends nothing', async () => {
    answers({ get_ai_config: { provider: null, configured: false, region: 'us-east-1' } });
    renderPanel({ rows: [food] });
    await pass(INSIGHT_DEBOUNCE_MS * 2);
    expect(screen.getByText('AI insights are available once you configure a provider in Settings.')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Set up statement reading' }).getAttribute('href')).toBe('/settings/ai-provider');
    expect(calls('generate_trends_insight')).toEqual([]);
  });

  it('a signed-in cloud profile is served by the hosted service', async () => {
    answers({
      get_ai_config: { provider: null, configured: false, region: 'us-east-1' },
      get_active_profile: { ...localProfile, kind: 'cloud-linked', is_signed_in: true },
      get_auth_session: { status: 'LoggedIn', email: 'a@b.c', name: null },
    });
    renderPanel({ rows: [food] });
    await pass(INSIGHT_DEBOUNCE_MS);
    expect(calls('generate_trends_insight')).toHaveLength(1);
  });

  it('rows without a target show the gate and send nothing', async () => {
    answers();
    renderPanel({ rows: [fun, { ...fun, category_id: 3, target_cents: 0 }] });
    await pass(INSIGHT_DEBOUNCE_MS * 2);
    expect(screen.getByText('Set targets to compare against')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Open your budget' }).getAttribute('href')).toBe('/spending/budget');
    expect(calls('generate_trends_insight')).toEqual([]);
  });

  it('a failure offers another try only when one can help', async () => {
    let failure: unknown = { type: 'ai_service', message: 'Failed to parse the AI response: x', recoverable: true };
    answers({
      generate_trends_insight: () => {
        throw failure;
      },
    });
    const panel = renderPanel({ rows: [food] });
    await pass(INSIGHT_DEBOUNCE_MS);
    expect(screen.getByText("AI trend summary isn't available right now.")).toBeTruthy();
    screen.getByRole('button', { name: 'Retry' }).click();
    await pass(0);
    expect(calls('generate_trends_insight')).toHaveLength(2);

    failure = { type: 'hosted_ai', code: 'payload_too_large', message: 'too big', recoverable: false };
    panel.rerender({ rows: [{ ...food, avg_cents: 2 }] });
    await pass(INSIGHT_DEBOUNCE_MS);
    expect(calls('generate_trends_insight')).toHaveLength(3);
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
  });
});
