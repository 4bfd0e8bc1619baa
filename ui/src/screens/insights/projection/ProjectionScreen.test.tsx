import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, providers, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { ProjectionInput } from '../../../types';
import { ProjectionScreen } from './ProjectionScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children }: { to: string; children: ReactNode }) => <a href={to}>{children}</a>,
}));

const HELD: ProjectionInput = {
  account_balances: [{ account_type: 'tfsa', total_cents: 1_000_000 }],
  asset_values: [],
  avg_monthly_income_cents: 0,
  avg_monthly_expense_cents: 0,
  income_month_count: 0,
  expense_month_count: 0,
};

async function renderScreen(input: ProjectionInput, language: 'en' | 'fr') {
  answerCommands({ get_projection_input: input });
  const Providers = providers(testClient(), language);
  render(<ProjectionScreen />, {
    wrapper: ({ children }) => (
      <Providers>
        <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>
      </Providers>
    ),
  });
  await waitFor(() => expect(document.querySelector('.projection__figures')).not.toBeNull());
}

afterEach(cleanup);

// Only complete months count: entries of the current month alone leave both counts at 0, and the
// screen says so instead of claiming nothing was recorded.
describe('what the projection says it counts', () => {
  const cases: {
    name: string;
    language: 'en' | 'fr';
    input: ProjectionInput;
    alert: RegExp | null;
    captions: string[];
  }[] = [
    {
      name: 'no complete month with entries, in English',
      language: 'en',
      input: HELD,
      alert: /monthly averages over the complete months.*This month's income and expenses count once the month is over\./,
      captions: [
        "No complete month has income yet; this month's income counts once the month is over.",
        "No complete month has expenses yet; this month's expenses count once the month is over.",
      ],
    },
    {
      name: 'no complete month with entries, in French',
      language: 'fr',
      input: HELD,
      alert: /moyennes mensuelles sur les mois complets.*Les revenus et les dépenses de ce mois compteront une fois le mois terminé\./,
      captions: [
        'Aucun mois complet ne compte encore de revenu; les revenus de ce mois compteront une fois le mois terminé.',
        'Aucun mois complet ne compte encore de dépense; les dépenses de ce mois compteront une fois le mois terminé.',
      ],
    },
    {
      name: 'income counted, expenses not yet',
      language: 'en',
      input: { ...HELD, avg_monthly_income_cents: 500_000, income_month_count: 2 },
      alert: null,
      captions: ['Over 2 months', "No complete month has expenses yet; this month's expenses count once the month is over."],
    },
  ];

  it.each(cases)('$name', async ({ language, input, alert, captions }) => {
    await renderScreen(input, language);
    const shown = document.querySelector('.ui-alert');
    if (alert) expect(shown?.textContent).toMatch(alert);
    else expect(shown).toBeNull();
    const text = document.querySelector('.projection__figures')!.textContent;
    for (const caption of captions) expect(text).toContain(caption);
    // Neither language falls back to "nothing recorded".
    expect(document.body.textContent).not.toMatch(/recorded yet|inscrite? pour l’instant/);
  });
});
