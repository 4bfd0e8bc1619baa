import { useState, type ReactNode } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { DatasetSwitchListener } from './events';

/**
 * The window's one query cache. The library's defaults are the cache's rules
 * (stale at once; refetch on mount, visibility and reconnect; 3 retries after
 * 1, 2 and 4 s; unused results kept 5 minutes; writes never retried), so it
 * is created with no options of its own.
 */
export function createQueryClient(): QueryClient {
  return new QueryClient();
}

export function QueryProvider({ client, children }: { client?: QueryClient; children: ReactNode }) {
  const [own] = useState(() => client ?? createQueryClient());
  return (
    <QueryClientProvider client={own}>
      <DatasetSwitchListener />
      {children}
    </QueryClientProvider>
  );
}
