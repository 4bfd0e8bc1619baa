import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { I18nextProvider } from 'react-i18next';
import type { ReactNode } from 'react';
import { makeI18n } from '../ui/test-i18n';
import { ValuesVisibilityProvider } from '../theme/valuesHidden';
import { MessageBubble } from './MessageBubble';

vi.mock('../shell/transport', () => ({ invoke: vi.fn(() => new Promise(() => {})) }));

afterEach(cleanup);

const proposal = {
  action: true,
  action_type: 'create_expense',
  display: { label: 'Add $9,999 at Anywhere', details: [] },
  params: { category_name: 'Groceries', amount_cents: 4250, merchant: 'Metro', date: '2026-12-15' },
};
const content = 'Here it is.\n```action\n' + JSON.stringify(proposal) + '\n```';

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={new QueryClient()}>
      <I18nextProvider i18n={makeI18n('en')}>
        <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>
      </I18nextProvider>
    </QueryClientProvider>
  );
}

describe('the live region of a proposed action', () => {
  it('reads the card as shown, its title and rows, never the raw action text', () => {
    render(<MessageBubble role="assistant" content={content} streaming={false} onConfirm={vi.fn()} onCancel={vi.fn()} />, {
      wrapper,
    });
    const region = document.querySelector('[aria-live="polite"]')!;
    expect(region.textContent).toMatch(/^Add an expense\. /);
    expect(region.textContent).toContain('Metro');
    expect(region.textContent).toContain('$42.50');
    expect(region.textContent).not.toContain('```');
    expect(region.textContent).not.toContain('action_type');
    expect(region.textContent).not.toContain('9,999');
    // The card's buttons keep their text.
    expect(screen.getByRole('button', { name: 'Add it' })).toBeTruthy();
  });
});
