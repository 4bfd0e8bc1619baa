import { describe, expect, it, vi } from 'vitest';
import { prefetchScreens } from './tree';

describe('prefetching the other screens', () => {
  it('fetches one screen per idle moment, each after the one before is in, and then stops', async () => {
    const idle: Array<() => void> = [];
    prefetchScreens((run) => idle.push(() => run({ timeRemaining: () => 10 })));
    // The frame's rail and bars, the picker's menus and dialogs and 24 screens, then one last
    // moment that finds nothing left.
    for (let moment = 1; moment <= 27; moment++) {
      expect(idle).toHaveLength(1);
      idle.shift()!();
      if (moment < 27) await vi.waitFor(() => expect(idle).toHaveLength(1), { timeout: 60_000 });
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(idle).toHaveLength(0);
  }, 300_000);
});
