import { useSyncExternalStore } from 'react';

/**
 * A part of the interface whose script is fetched after the first screen: when the page is idle,
 * or at once when it is first asked for. Loading twice fetches once; a failed fetch is tried again
 * on the next call.
 */
export interface Deferred<T> {
  load(): Promise<T>;
  /** The part once fetched, else null. */
  current(): T | null;
  subscribe(listener: () => void): () => void;
}

export function deferred<T>(fetch: () => Promise<T>): Deferred<T> {
  let value: T | null = null;
  let loading: Promise<T> | null = null;
  const listeners = new Set<() => void>();
  return {
    load() {
      loading ??= fetch().then(
        (loaded) => {
          value = loaded;
          for (const listener of [...listeners]) listener();
          return loaded;
        },
        (error: unknown) => {
          loading = null;
          throw error;
        },
      );
      return loading;
    },
    current: () => value,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The part once fetched (the component is drawn again when it arrives), else null. */
export function useDeferred<T>(part: Deferred<T>): T | null {
  return useSyncExternalStore(part.subscribe, part.current, part.current);
}
