import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { toast } from 'sonner';
import { ThemeProvider } from '../theme/theme';
import { DeferredNotices } from './DeferredNotices';
import { Notices } from './Notices';
import { notify } from './notify';

function visibleTexts(): string[] {
  return [...document.querySelectorAll('[data-sonner-toast]')]
    .filter((el) => el.getAttribute('data-visible') === 'true' && el.getAttribute('data-removed') !== 'true')
    .map((el) => el.querySelector('[data-title]')?.textContent ?? '');
}

function presentTexts(): string[] {
  return [...document.querySelectorAll('[data-sonner-toast]')]
    .filter((el) => el.getAttribute('data-removed') !== 'true')
    .map((el) => el.querySelector('[data-title]')?.textContent ?? '');
}

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('notices', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <ThemeProvider>
        <Notices />
      </ThemeProvider>,
    );
  });

  afterEach(() => {
    act(() => toast.dismiss());
    cleanup();
    vi.useRealTimers();
  });

  it('shows one at a time; each leaves on its own time', () => {
    act(() => notify.success('First'));
    advance(500);
    act(() => notify.error('Second'));
    advance(10);
    expect(visibleTexts()).toEqual(['Second']);
    expect(presentTexts()).toContain('First');

    // The first goes 4 seconds after it was shown, the second 4 seconds after its own start.
    advance(3_600);
    expect(presentTexts()).toEqual(['Second']);
    advance(600);
    expect(presentTexts()).toEqual([]);
  });

  it('takes the caller’s duration', () => {
    act(() => notify.info('Odometer updated', { duration: 3_000 }));
    advance(2_900);
    expect(presentTexts()).toEqual(['Odometer updated']);
    advance(300);
    expect(presentTexts()).toEqual([]);
  });

  it('holds its time while the window is hidden', () => {
    act(() => notify.success('Saved'));
    advance(1_000);
    const hidden = vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    advance(10_000);
    expect(presentTexts()).toEqual(['Saved']);

    hidden.mockReturnValue(false);
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    advance(2_900);
    expect(presentTexts()).toEqual(['Saved']);
    advance(200);
    expect(presentTexts()).toEqual([]);
  });

  it('holds its time while the pointer rests on the toaster', () => {
    act(() => notify.success('Saved'));
    advance(1_000);
    const toaster = document.querySelector('[data-sonner-toaster]')!;
    fireEvent.mouseEnter(toaster);
    advance(10_000);
    expect(presentTexts()).toEqual(['Saved']);

    fireEvent.mouseLeave(toaster);
    advance(2_900);
    expect(presentTexts()).toEqual(['Saved']);
    advance(200);
    expect(presentTexts()).toEqual([]);
  });

  it('draws the text as text and the description under it', () => {
    act(() => notify.error('<b>Failed</b>', { description: 'Try again' }));
    advance(10);
    const toastEl = document.querySelector('[data-sonner-toast]')!;
    expect(toastEl.querySelector('[data-title]')!.textContent).toBe('<b>Failed</b>');
    expect(toastEl.querySelector('b')).toBeNull();
    expect(toastEl.querySelector('.notice__description')!.textContent).toBe('Try again');
  });
});

describe('notices asked for before the toaster is fetched', () => {
  afterEach(() => {
    act(() => toast.dismiss());
    cleanup();
  });

  it('fetch it at once and are shown, in order, when it is mounted', async () => {
    render(
      <ThemeProvider>
        <DeferredNotices />
      </ThemeProvider>,
    );
    // Nothing mounted yet (the page is not idle in this test's first moments).
    expect(document.querySelector('[data-sonner-toaster]')).toBeNull();
    act(() => {
      notify.info('First');
      notify.success('Profile deleted');
    });
    await waitFor(() => expect(presentTexts()).toEqual(['Profile deleted', 'First']));
    expect(visibleTexts()).toEqual(['Profile deleted']);
  });
});
