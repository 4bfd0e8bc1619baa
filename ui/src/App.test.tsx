import { describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import { QueryClient } from '@tanstack/react-query';
import { createAppRouter } from './routes/tree';
import { invoke } from './shell/transport';
import { guardBackend } from './App';

// Only the guards and the prefetch reach the backend here; nothing is drawn.
vi.mock('./shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));

const asked = () => vi.mocked(invoke).mock.calls.map(([name]) => name);
const turns = async () => {
  for (let turn = 0; turn < 5; turn++) await new Promise((r) => setTimeout(r, 0));
};

describe('the first page of a launch', () => {
  it('asks for the profiles beside the gate, before the gate answers; later pages ask the gate alone', async () => {
    let answerGate: (status: { needs_picker: boolean }) => void = () => undefined;
    vi.mocked(invoke).mockImplementation(((cmd: string) => {
      if (cmd === 'check_picker_gate' && asked().filter((c) => c === cmd).length === 1)
        return new Promise<{ needs_picker: boolean }>((resolve) => (answerGate = resolve));
      if (cmd === 'check_picker_gate') return Promise.resolve({ needs_picker: false });
      if (cmd === 'list_datasets') return Promise.resolve([{ id: 'default', name: 'Home' }]);
      return Promise.resolve({ needs_onboarding: false, setup_incomplete: false });
    }) as typeof invoke);
    const client = new QueryClient();
    const router = createAppRouter({
      backend: guardBackend(client),
      history: createMemoryHistory({ initialEntries: ['/car'] }),
    });

    const loading = router.load();
    await turns();
    expect(asked()).toEqual(['check_picker_gate', 'list_datasets']);

    answerGate({ needs_picker: true });
    await loading;
    expect(router.state.location.pathname).toBe('/picker');
    expect(client.getQueryData(['datasets'])).toEqual([{ id: 'default', name: 'Home' }]);

    await router.navigate({ to: '/car' });
    expect(asked().filter((c) => c === 'check_picker_gate')).toHaveLength(2);
    expect(asked().filter((c) => c === 'list_datasets')).toHaveLength(1);
  });
});
