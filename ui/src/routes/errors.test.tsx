import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { RouterProvider, createMemoryHistory } from '@tanstack/react-router';
import { QueryProvider } from '../shell/queries/provider';
import { ThemeProvider } from '../theme/theme';
import { createAppRouter } from './tree';

vi.mock('../shell/transport', () => ({
  invoke: vi.fn(() => Promise.reject('Command not found')),
  listen: vi.fn(() => Promise.resolve(() => {})),
}));
vi.mock('../screens/import/import/ImportScreen', () => ({
  ImportScreen: () => {
    throw new Error('the import screen broke');
  },
}));

afterEach(cleanup);

const backend = {
  checkPickerGate: () => Promise.resolve({ needs_picker: false }),
  checkOnboardingStatus: () => Promise.resolve({ needs_onboarding: false, setup_incomplete: false }),
};

async function renderAt(address: string) {
  const router = createAppRouter({ backend, history: createMemoryHistory({ initialEntries: [address] }) });
  await act(async () => {
    render(
      <ThemeProvider>
        <QueryProvider>
          <RouterProvider router={router} />
        </QueryProvider>
      </ThemeProvider>,
    );
    await router.load();
  });
  return router;
}

describe('a screen that throws', () => {
  it('replaces the whole frame with the notice until a navigation completes', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const router = await renderAt('/import');
    expect(await screen.findByText('Something went wrong!')).toBeTruthy();
    expect(screen.getByText('the import screen broke')).toBeTruthy();
    expect(screen.queryByRole('navigation', { name: 'Module navigation' })).toBeNull();

    await act(() => router.navigate({ to: '/profile' }));
    expect(await screen.findByRole('heading', { level: 1, name: 'Your profile' })).toBeTruthy();
    expect(screen.getByRole('navigation', { name: 'Module navigation' })).toBeTruthy();
  });
});
