// Test support for the query layer. Test files mock '../transport' (or
// '../../shell/transport'); these helpers drive that mock.

import { vi } from 'vitest';
import { act } from '@testing-library/react';
import type { ReactNode } from 'react';
import { QueryClient, QueryClientProvider, type QueryKey } from '@tanstack/react-query';
import { I18nextProvider } from 'react-i18next';
import { invoke, listen } from '../transport';
import { makeI18n } from '../../ui/test-i18n';

/**
 * Lets pending answers, query notifications and renders run. Several turns of the event loop: a
 * notification scheduled while one turn runs lands in a later one, and a busy machine spreads the
 * turns further apart than an idle one.
 */
export const settle = () =>
  act(async () => {
    for (let turn = 0; turn < 5; turn++) await new Promise((r) => setTimeout(r, 0));
  });

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

/** Answers commands from a table; a missing command never answers. */
export function answerCommands(table: Record<string, Answer>) {
  vi.mocked(invoke).mockImplementation(((cmd: string, args?: Record<string, unknown>) => {
    if (!(cmd in table)) return new Promise(() => {});
    const answer = table[cmd];
    try {
      return Promise.resolve(typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args ?? {}) : answer);
    } catch (err) {
      return Promise.reject(err);
    }
  }) as typeof invoke);
}

export function calls(cmd: string): Record<string, unknown>[] {
  return vi
    .mocked(invoke)
    .mock.calls.filter(([name]) => name === cmd)
    .map(([, args]) => (args ?? {}) as Record<string, unknown>);
}

/** A backend event stream: subscriptions resolve at once unless held. */
export function installEventBus() {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  let hold: Promise<void> | null = null;
  const unlistened: string[] = [];
  vi.mocked(listen).mockImplementation((async (event: string, handler: (payload: unknown) => void) => {
    if (hold) await hold;
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    set.add(handler);
    return () => {
      set.delete(handler);
      unlistened.push(event);
    };
  }) as typeof listen);
  return {
    emit(event: string, payload?: unknown) {
      for (const h of [...(handlers.get(event) ?? [])]) h(payload);
    },
    listeners(event: string) {
      return handlers.get(event)?.size ?? 0;
    },
    unlistened,
    /** Holds every new subscription until the returned release is called. */
    holdSubscriptions() {
      let release!: () => void;
      hold = new Promise((r) => (release = r));
      return () => {
        hold = null;
        release();
      };
    },
  };
}

export function testClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: false } } });
}

export function providers(qc: QueryClient, lng: 'en' | 'fr' = 'en') {
  const i18n = makeI18n(lng);
  return function Providers({ children }: { children: ReactNode }) {
    return (
      <I18nextProvider i18n={i18n}>
        <QueryClientProvider client={qc}>{children}</QueryClientProvider>
      </I18nextProvider>
    );
  };
}

export function isInvalidated(qc: QueryClient, key: QueryKey): boolean {
  return qc.getQueryState(key)?.isInvalidated ?? false;
}
