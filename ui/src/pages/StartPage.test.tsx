import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { invoke } from '../shell/transport';
import { StartPage } from './StartPage';

vi.mock('../shell/transport', () => ({ invoke: vi.fn() }));

afterEach(cleanup);

describe('StartPage', () => {
  it('shows the version once the backend answers', async () => {
    vi.mocked(invoke).mockResolvedValue('0.3.20');
    render(<StartPage />);

    expect(screen.getByRole('heading', { level: 1, name: 'Tavio' })).toBeTruthy();
    expect(await screen.findByText('Version 0.3.20')).toBeTruthy();
    expect(invoke).toHaveBeenCalledWith('plugin:app|version');
  });

  it.each([
    { name: 'the call fails', setup: () => vi.mocked(invoke).mockRejectedValue('HTTP 500') },
    { name: 'the answer is not text', setup: () => vi.mocked(invoke).mockResolvedValue(null) },
  ])('shows no version when $name', async ({ setup }) => {
    setup();
    render(<StartPage />);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalled());
    // Let the settled promise's callbacks run before looking.
    await new Promise((r) => setTimeout(r, 0));

    expect(screen.getByRole('heading', { name: 'Tavio' })).toBeTruthy();
    expect(screen.queryByText(/Version/)).toBeNull();
  });
});
