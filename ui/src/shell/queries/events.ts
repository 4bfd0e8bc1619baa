// Backend events and the cache's reactions to them.

import { useEffect, useRef } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { notify } from '../../notices/notify';
import { listen, type Unlisten } from '../transport';
import type {
  ChatResponseChunk,
  DatasetSwitchedPayload,
  FileDrop,
  ImportComplete,
  ImportError,
  ImportProgress,
  LoginIntent,
} from '../../types';
import { families, queryKeys } from './keys';
import { resetDatasetScope } from './invalidation';

/** Every event the backend emits, with its payload. */
export interface BackendEvents {
  'dataset:switched': DatasetSwitchedPayload;
  /** The number of expenses the catch-up created. */
  'recurring:applied': number;
  /** The number of income entries the catch-up created. */
  'recurring-income:applied': number;
  'auth:callback-received': LoginIntent;
  /** The text to show; may be empty. */
  'auth:cloud-link-failed': string;
  'chat:response-chunk': ChatResponseChunk;
  /** The tool's name. */
  'chat:tool-executing': string;
  'import:progress': ImportProgress;
  'import:complete': ImportComplete;
  'import:error': ImportError;
  /** Sent by the desktop window alone: something was dropped on it. */
  'window:file-dropped': FileDrop;
}

export type BackendEventName = keyof BackendEvents;
export type BackendEventHandlers = { [E in BackendEventName]?: (payload: BackendEvents[E]) => void };

/**
 * Subscribes to the named events while the component is mounted; the events
 * are subscribed and ended together. Subscribing is asynchronous, so one that
 * resolves after unmount is ended at once. The latest handlers are always
 * called; changing them does not resubscribe.
 */
export function useBackendEvents(handlers: BackendEventHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  const names = Object.keys(handlers).sort().join('\n');

  useEffect(() => {
    if (names === '') return;
    let unmounted = false;
    const active: Unlisten[] = [];
    for (const name of names.split('\n') as BackendEventName[]) {
      listen<unknown>(name, (payload) => {
        const handler = latest.current[name] as ((p: unknown) => void) | undefined;
        handler?.(payload);
      }).then(
        (unlisten) => {
          if (unmounted) unlisten();
          else active.push(unlisten);
        },
        (err: unknown) => {
          // Without the subscription the component simply lacks this reaction.
          console.error(`tavio: could not subscribe to "${name}"`, err);
        },
      );
    }
    return () => {
      unmounted = true;
      for (const unlisten of active.splice(0)) unlisten();
    };
  }, [names]);
}

/** Mounted once at the root for the window's life: a new dataset empties the cache. */
export function DatasetSwitchListener(): null {
  const qc = useQueryClient();
  useBackendEvents({ 'dataset:switched': () => resetDatasetScope(qc) });
  return null;
}

/** The frame's reaction to the start-up catch-up of recurring expenses and income. */
export function useRecurringEventReactions(): void {
  const qc = useQueryClient();
  useBackendEvents({
    'recurring:applied': () => {
      for (const queryKey of [
        queryKeys.expenses(),
        families.budgetStatus,
        families.budgetSummary,
        families.spendingBreakdown,
      ]) {
        void qc.invalidateQueries({ queryKey });
      }
    },
    'recurring-income:applied': () => {
      for (const queryKey of [
        queryKeys.incomeSources(),
        families.incomeEntriesByMonth,
        families.incomeTotal,
        queryKeys.accounts(),
        queryKeys.netWorthCurrent(),
        queryKeys.netWorthSnapshotsRecent(),
        queryKeys.financialHealth(),
        families.budgetSummary,
        families.yearlySummary,
        queryKeys.projectionInput(),
      ]) {
        void qc.invalidateQueries({ queryKey });
      }
    },
  });
}

/** The frame's reaction to sign-in callbacks: home after success, a notice after failure. */
export function useSignInEventReactions(goHome: () => unknown): void {
  const { t } = useTranslation();
  useBackendEvents({
    'auth:callback-received': () => {
      void goHome();
    },
    'auth:cloud-link-failed': (text) => {
      notify.error(typeof text === 'string' && text !== '' ? text : t('datasets.cloudFailed'));
    },
  });
}
