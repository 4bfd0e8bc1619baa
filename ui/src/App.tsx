import { useEffect, useState } from 'react';
import { RouterProvider } from '@tanstack/react-router';
import { whenFirstScreenIdle } from './lib/idle';
import { DeferredNotices } from './notices/DeferredNotices';
import { createAppRouter, prefetchScreens } from './routes/tree';
import type { QueryClient } from '@tanstack/react-query';
import type { GuardBackend } from './routes/guards';
import { invoke } from './shell/client';
import { datasetsQuery } from './shell/queries/datasets';
import { createQueryClient, QueryProvider } from './shell/queries/provider';
import { signalReady } from './shell/transport';
import { ThemeProvider } from './theme/theme';

/**
 * The guards' calls. The first gate question of a launch asks for the profiles beside it: the
 * picker, the first page of every launch, then draws them as soon as both answers are in instead
 * of asking for them only once the gate has answered and the address has changed.
 */
export function guardBackend(client: QueryClient): GuardBackend {
  let first = true;
  return {
    checkPickerGate: () => {
      const gate = invoke('check_picker_gate');
      if (first) {
        first = false;
        void client.prefetchQuery(datasetsQuery());
      }
      return gate;
    },
    checkOnboardingStatus: () => invoke('check_onboarding_status'),
  };
}

export function App() {
  const [client] = useState(createQueryClient);
  const [router] = useState(() => createAppRouter({ backend: guardBackend(client) }));

  // Effects run after the first commit, so the shell only sends events to a painted page.
  useEffect(() => {
    signalReady();
    // What loaded before this mark is the first screen's share (the start-up benchmark reads it).
    performance.mark('tavio:first-screen');
    // The other screens' scripts arrive while the first screen sits idle, once it is drawn.
    whenFirstScreenIdle(() => prefetchScreens());
  }, []);

  // The query cache holds the dataset-switch listener beside the router and the toaster.
  return (
    <ThemeProvider>
      <QueryProvider client={client}>
        <RouterProvider router={router} />
        <DeferredNotices />
      </QueryProvider>
    </ThemeProvider>
  );
}
