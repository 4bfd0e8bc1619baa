import { describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from '@tanstack/react-router';
import type { GuardBackend } from './guards';
import { createAppRouter } from './tree';

// Only the guards reach the backend here; the frame is never drawn.
vi.mock('../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));

interface FakeBackend extends GuardBackend {
  picker: ReturnType<typeof vi.fn>;
  onboarding: ReturnType<typeof vi.fn>;
}

function backend({
  needsPicker = false,
  needsOnboarding = false,
  pickerFails = false,
  onboardingFails = false,
} = {}): FakeBackend {
  const picker = vi.fn(() =>
    pickerFails ? Promise.reject('Command check_picker_gate not found') : Promise.resolve({ needs_picker: needsPicker }),
  );
  const onboarding = vi.fn(() =>
    onboardingFails
      ? Promise.reject({ type: 'not_configured', message: 'AI provider not configured' })
      : Promise.resolve({ needs_onboarding: needsOnboarding, setup_incomplete: false }),
  );
  return { picker, onboarding, checkPickerGate: picker, checkOnboardingStatus: onboarding };
}

async function open(address: string, fake: FakeBackend = backend()) {
  const history = createMemoryHistory({ initialEntries: [address] });
  const router = createAppRouter({ backend: fake, history });
  await router.load();
  return { router, history, href: () => router.state.location.href };
}

describe('picker guard', () => {
  it('sends every page but the picker to the picker, replacing the entry and keeping the month', async () => {
    const fake = backend({ needsPicker: true });
    const { href, history } = await open('/spending/budget?period=2025-03', fake);
    expect(href()).toBe('/picker?period=2025-03');
    expect(history.length).toBe(1);
    // On the picker itself the gate is not asked.
    expect(fake.picker).toHaveBeenCalledTimes(1);
    expect(fake.onboarding).not.toHaveBeenCalled();
  });

  it('lets the switch mode of the picker through', async () => {
    const fake = backend({ needsPicker: true });
    const { href } = await open('/picker?from=switch', fake);
    expect(href()).toBe('/picker?from=switch');
    expect(fake.picker).not.toHaveBeenCalled();
  });

  it('opens pages normally when the gate cannot be asked', async () => {
    const { href } = await open('/wealth/accounts', backend({ pickerFails: true }));
    expect(href()).toBe('/wealth/accounts');
  });

  it('runs before the unknown-path notice', async () => {
    const { href } = await open('/nowhere', backend({ needsPicker: true }));
    expect(href()).toBe('/picker');
  });

  it('asks again on every navigation', async () => {
    const fake = backend();
    const { router } = await open('/car', fake);
    await router.navigate({ to: '/ai' });
    await router.navigate({ to: '/car/garage' });
    expect(fake.picker).toHaveBeenCalledTimes(3);
  });
});

describe('onboarding guard', () => {
  it.each([
    [{ needsOnboarding: true }, '/onboarding?period=2025-03'],
    [{ needsOnboarding: false }, '/?period=2025-03'],
    [{ onboardingFails: true }, '/?period=2025-03'],
  ])('%j: "/" ends on %s', async (options, expected) => {
    const { href } = await open('/?period=2025-03', backend(options));
    expect(href()).toBe(expected);
  });

  it('guards the home page only', async () => {
    const fake = backend({ needsOnboarding: true });
    const { href } = await open('/spending/income', fake);
    expect(href()).toBe('/spending/income');
    expect(fake.onboarding).not.toHaveBeenCalled();
  });

  it('is not asked when the picker comes first', async () => {
    const fake = backend({ needsPicker: true, needsOnboarding: true });
    const { href } = await open('/', fake);
    expect(href()).toBe('/picker');
    expect(fake.onboarding).not.toHaveBeenCalled();
  });
});

describe('redirects', () => {
  it.each([
    ['/spending', '/spending/budget'],
    ['/spending/', '/spending/budget'],
    ['/wealth', '/wealth/accounts'],
    ['/insights/?period=2024-11', '/insights/trends?period=2024-11'],
    ['/settings', '/settings/ai-provider'],
    ['/settings?period=2025-01&section=about', '/settings/ai-provider?period=2025-01'],
    ['/maintenance?period=2025-03', '/car?period=2025-03'],
    ['/chat?conversation=12', '/ai/budget-helper?conversation=12'],
    ['/chat?conversation=12&period=2025-03', '/ai/budget-helper?conversation=12&period=2025-03'],
    ['/chat?conversation=abc', '/ai/budget-helper'],
    ['/chat?conversation=-3', '/ai/budget-helper'],
  ])('%s ends on %s without leaving an entry behind', async (from, to) => {
    const { href, history } = await open(from);
    expect(href()).toBe(to);
    expect(history.length).toBe(1);
  });

  it('replaces the entry of an in-app navigation too', async () => {
    const { router, history, href } = await open('/car');
    await router.navigate({ to: '/chat', search: { conversation: 4 } });
    expect(href()).toBe('/ai/budget-helper?conversation=4');
    expect(history.length).toBe(2);
    history.back();
    await router.load();
    expect(href()).toBe('/car');
  });
});

describe('search parameters', () => {
  it.each([
    ['/spending/budget?period=2025-13', undefined],
    ['/spending/budget?period=2025-3', undefined],
    ['/spending/budget?period=March', undefined],
    ['/spending/budget?period=2025-03', '2025-03'],
  ])('%s gives the pages period %j', async (address, period) => {
    const { router } = await open(address);
    expect(router.state.matches.at(-1)?.search).toMatchObject({ period });
  });

  it.each([
    ['/car/garage?vehicle=', { vehicle: undefined }],
    ['/car/garage?vehicle=x', { vehicle: undefined }],
    ['/car/garage?vehicle=2.5', { vehicle: 2.5 }],
    ['/picker?from=switch', { from: 'switch' }],
    ['/picker?from=menu', { from: undefined }],
    ['/ai/budget-helper?conversation=7', { conversation: 7 }],
    ['/settings/ai-provider?section=billing', { section: undefined }],
    ['/settings/ai-provider?section=about', { section: 'about' }],
  ])('%s gives the screen %j', async (address, expected) => {
    const { router } = await open(address);
    expect(router.state.matches.at(-1)?.search).toMatchObject(expected);
  });

  it('carries the month through pages that do not show it', async () => {
    const { router, href } = await open('/spending/budget?period=2025-03');
    await router.navigate({ to: '/car' });
    expect(href()).toBe('/car?period=2025-03');
    await router.navigate({ to: '/settings/ai-provider', search: { section: 'about' } });
    expect(href()).toBe('/settings/ai-provider?section=about&period=2025-03');
    await router.navigate({ to: '/spending/transactions' });
    expect(href()).toBe('/spending/transactions?period=2025-03');
  });

  it('does not carry a month that failed validation', async () => {
    const { router, href } = await open('/spending/budget?period=2025-13');
    await router.navigate({ to: '/car' });
    expect(href()).toBe('/car');
  });
});

describe('overlapping navigations', () => {
  it('keeps only the latest', async () => {
    const fake = backend();
    const { router, href } = await open('/car', fake);
    let releaseSlow!: () => void;
    fake.picker.mockImplementationOnce(
      () => new Promise((resolve) => (releaseSlow = () => resolve({ needs_picker: true }))),
    );
    const slow = router.navigate({ to: '/wealth/assets' });
    await vi.waitFor(() => expect(fake.picker).toHaveBeenCalledTimes(2));
    const fast = router.navigate({ to: '/insights/projection' });
    await vi.waitFor(() => expect(fake.picker).toHaveBeenCalledTimes(3));
    // The older guard answers last, and would have sent the user to the picker.
    releaseSlow();
    await Promise.all([slow, fast]);
    expect(href()).toBe('/insights/projection');
  });
});
