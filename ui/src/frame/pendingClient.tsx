// Stand-in for the typed command client and its event hooks, which are being
// built alongside; once they are in, callers import those and this file goes.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { QueryClient, QueryClientProvider, useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { invoke as transportInvoke, listen, type Unlisten } from '../shell/transport';
import { notify } from '../notices/notify';

export interface PickerGateStatus {
  needs_picker: boolean;
}

export interface OnboardingStatus {
  needs_onboarding: boolean;
  setup_incomplete: boolean;
}

interface Commands {
  check_picker_gate: PickerGateStatus;
  check_onboarding_status: OnboardingStatus;
}

export function invoke<K extends keyof Commands>(cmd: K): Promise<Commands[K]> {
  return transportInvoke<Commands[K]>(cmd, {});
}

export function QueryProvider({ children }: { children: ReactNode }) {
  const [client] = useState(() => new QueryClient());
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

type Handlers = Record<string, (payload: unknown) => void>;

function useBackendEvents(handlers: Handlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  const names = Object.keys(handlers).sort().join('\n');
  useEffect(() => {
    let unmounted = false;
    const active: Unlisten[] = [];
    for (const name of names.split('\n')) {
      listen<unknown>(name, (payload) => latest.current[name]?.(payload)).then(
        (unlisten) => (unmounted ? unlisten() : active.push(unlisten)),
        () => {},
      );
    }
    return () => {
      unmounted = true;
      for (const unlisten of active.splice(0)) unlisten();
    };
  }, [names]);
}

export function useRecurringEventReactions(): void {
  const qc = useQueryClient();
  useBackendEvents({
    'recurring:applied': () => {
      for (const queryKey of [['expenses'], ['budget-status'], ['budget-summary'], ['spending-breakdown']]) {
        void qc.invalidateQueries({ queryKey });
      }
    },
    'recurring-income:applied': () => {
      for (const queryKey of [
        ['income-sources'],
        ['income-entries-by-month'],
        ['income-total'],
        ['accounts'],
        ['net-worth-current'],
        ['net-worth-snapshots-recent'],
        ['financial-health'],
        ['budget-summary'],
        ['yearly-summary'],
        ['projection-input'],
      ]) {
        void qc.invalidateQueries({ queryKey });
      }
    },
  });
}

export function useSignInEventReactions(goHome: () => unknown): void {
  const { t } = useTranslation();
  useBackendEvents({
    'auth:callback-received': () => void goHome(),
    'auth:cloud-link-failed': (text) =>
      notify.error(typeof text === 'string' && text !== '' ? text : t('datasets.cloudFailed')),
  });
}
