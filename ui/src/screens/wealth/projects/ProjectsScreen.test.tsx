import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { invoke } from '../../../shell/transport';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { Project, SuggestedAllocationResponse } from '../../../types';
import { imageRefusalKey } from './ProjectImageButton';
import { ProjectsScreen } from './ProjectsScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children }: { to: string; children: ReactNode }) => <a href={to}>{children}</a>,
}));


function project(id: number, name: string, target = 100_000): Project {
  return {
    id,
    name,
    target_cents: target,
    target_date: null,
    priority: id - 1,
    icon: null,
    color: null,
    archived_at: null,
    created_at: '2026-01-01 00:00:00',
    updated_at: '2026-01-01 00:00:00',
  };
}

const openMonth: SuggestedAllocationResponse = {
  suggestions: [],
  available_surplus_cents: 0,
  remaining_surplus_cents: 0,
  current_month: '2026-03',
  next_suggestion_date: '2026-04-01',
  settlement: null,
};

function answers(extra: Record<string, unknown> = {}) {
  answerCommands({
    get_projects: [project(1, 'Trip'), project(2, 'Boat'), project(3, 'House')],
    get_project_saved_totals: [{ project_id: 1, saved_cents: 100_000 }],
    get_project_pace: [
      { project_id: 2, required_monthly_cents: 10_000, actual_monthly_cents: 5_000, status: 'over' },
      { project_id: 3, required_monthly_cents: null, actual_monthly_cents: null, status: 'neutral' },
    ],
    get_project_thumbnails: [],
    get_suggested_allocation: openMonth,
    get_financial_health_summary: { savings: { avg_monthly_surplus_cents: 50_000 } },
    get_accounts: [],
    reorder_projects: [],
    clear_suggested_allocation_skip: null,
    ...extra,
  });
}

async function renderScreen() {
  const Providers = providers(testClient(), 'en');
  const wrapper = ({ children }: { children: ReactNode }) => (
    <Providers>
      <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>
    </Providers>
  );
  render(<ProjectsScreen />, { wrapper });
  await waitFor(() => expect(screen.getByRole('heading', { name: 'Trip' })).toBeTruthy());
}

beforeEach(() => {
  vi.mocked(invoke).mockClear();
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('the projects screen', () => {
  it('shows progress and pace, and moves a project by sending the whole order', async () => {
    answers();
    await renderScreen();
    const trip = screen.getByRole('heading', { name: 'Trip' }).closest('li')!;
    expect(within(trip).getByText('Reached')).toBeTruthy();
    const boat = screen.getByRole('heading', { name: 'Boat' }).closest('li')!;
    expect(within(boat).getByText('Well behind pace')).toBeTruthy();
    expect(boat.textContent).toContain('$100.00 a month needed · $50.00 a month lately');
    const house = screen.getByRole('heading', { name: 'House' }).closest('li')!;
    expect(within(house).queryByText(/pace/)).toBeNull();

    expect((screen.getByRole('button', { name: 'Move Trip up' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move House up' }));
    await settle();
    expect(calls('reorder_projects')).toEqual([{ project_ids: [1, 3, 2] }]);

    // Dropping House on Trip puts it first.
    fireEvent.dragStart(house);
    fireEvent.dragOver(trip);
    fireEvent.drop(trip);
    await settle();
    expect(calls('reorder_projects')[1]).toEqual({ project_ids: [3, 1, 2] });
  });

  it('shows a skipped month settled, and reopening it clears the skip', async () => {
    answers({ get_suggested_allocation: { ...openMonth, settlement: { settled_by: 'skip', settled_month: '2026-03' } } });
    await renderScreen();
    expect(screen.getByRole('heading', { name: 'March 2026 skipped' })).toBeTruthy();
    expect(screen.getByText('The next suggestion comes at the start of April 2026.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show the suggestion' }));
    await settle();
    expect(calls('clear_suggested_allocation_skip')).toHaveLength(1);
  });

  it('holds back a split above the surplus and without an account', async () => {
    answers({
      get_suggested_allocation: {
        ...openMonth,
        available_surplus_cents: 50_000,
        suggestions: [
          {
            project_id: 2,
            project_name: 'Boat',
            suggested_cents: 50_000,
            remaining_cents: 100_000,
            target_cents: 100_000,
            saved_cents: 0,
            target_date: null,
            months_to_target: null,
            priority_rank: 0,
            weight: 1000,
          },
        ],
      },
    });
    await renderScreen();
    const panel = await screen.findByRole('region', { name: 'Split your surplus' });
    const confirm = within(panel).getByRole('button', { name: 'Confirm contributions' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    expect(panel.textContent).toContain('Pick an account for each amount.');
    const amount = within(panel).getByLabelText('Amount for Boat');
    fireEvent.change(amount, { target: { value: '600' } });
    fireEvent.blur(amount);
    await settle();
    expect(panel.textContent).toContain('more than the surplus');
  });

  it('maps each picture refusal to its own text', () => {
    expect(imageRefusalKey({ type: 'validation', field: 'project_image_too_large', message: 'x' })).toBe(
      'projects.image.tooLarge',
    );
    expect(imageRefusalKey({ type: 'validation', field: 'project_id', message: 'Project not found' })).toBe(
      'projects.image.projectUnavailable',
    );
    expect(imageRefusalKey({ type: 'database', message: 'disk I/O error' })).toBe('projects.image.saveFailed');
  });

  describe('advice on a project behind its pace', () => {
    const boat = () => screen.getByRole('heading', { name: 'Boat' }).closest('li')!;
    const ask = () => within(boat()).getByRole('button', { name: 'What would get this back on track?' });
    const configured = { provider: 'openai', configured: true, region: 'us-east-1' };
    const local = { dataset_id: 'default', kind: 'local', label: 'Local', is_signed_in: false };

    it('is offered only to projects behind with money left, and asked only on request', async () => {
      answers({
        get_ai_config: configured,
        get_active_profile: local,
        get_projects: [project(1, 'Trip'), { ...project(2, 'Boat', 250_000), target_date: '2099-03-31' }, project(3, 'House')],
        generate_project_advice: { headline: 'Move $500 now', body: 'I\'d recommend <i>it</i>.', tone: 'positive', project_name: 'Boat' },
      });
      await renderScreen();
      expect(within(screen.getByRole('heading', { name: 'Trip' }).closest('li')!).queryByRole('button', { name: /back on track/ })).toBeNull();
      expect(within(screen.getByRole('heading', { name: 'House' }).closest('li')!).queryByRole('button', { name: /back on track/ })).toBeNull();
      await settle();
      expect(calls('generate_project_advice')).toEqual([]);

      fireEvent.click(ask());
      await waitFor(() => expect(within(boat()).getByRole('heading', { name: 'Move $500 now' })).toBeTruthy());
      const now = new Date();
      expect(calls('generate_project_advice')).toEqual([
        {
          project_name: 'Boat',
          remaining_cents: 250_000,
          required_monthly_cents: 10_000,
          actual_monthly_cents: 5_000,
          months_to_target: (2099 - now.getFullYear()) * 12 + (2 - now.getMonth()),
          locale: 'en',
        },
      ]);
      expect(within(boat()).getByText("I'd recommend <i>it</i>.")).toBeTruthy();
      expect(within(boat()).getByText('Boat', { selector: '.ui-badge' }).className).toContain('ui-badge--good');
    });

    it('without a provider says so and sends nothing', async () => {
      answers({ get_ai_config: { ...configured, configured: false }, get_active_profile: local });
      await renderScreen();
      await waitFor(() => expect((ask() as HTMLButtonElement).disabled).toBe(false));
      fireEvent.click(ask());
      expect(within(boat()).getByText(/Set up statement reading to get a suggestion here/)).toBeTruthy();
      expect(calls('generate_project_advice')).toEqual([]);
    });

    it('a failure offers another try only when one can help', async () => {
      let failure: unknown = { type: 'unavailable', message: 'AI service unreachable' };
      answers({
        get_ai_config: configured,
        get_active_profile: local,
        generate_project_advice: () => {
          throw failure;
        },
      });
      await renderScreen();
      await waitFor(() => expect((ask() as HTMLButtonElement).disabled).toBe(false));
      fireEvent.click(ask());
      await waitFor(() => expect(within(boat()).getByText(/The suggestion couldn't be generated/)).toBeTruthy());
      failure = { type: 'hosted_ai', code: 'payload_too_large', message: 'too big', recoverable: false };
      fireEvent.click(within(boat()).getByRole('button', { name: 'Try again' }));
      await waitFor(() => expect(calls('generate_project_advice')).toHaveLength(2));
      await settle();
      expect(within(boat()).queryByRole('button', { name: 'Try again' })).toBeNull();
    });
  });
});
