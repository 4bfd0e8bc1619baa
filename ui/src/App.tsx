import { useEffect, useState } from 'react';
import { RouterProvider } from '@tanstack/react-router';
import { whenFirstScreenIdle } from './lib/idle';
import { DeferredNotices } from './notices/DeferredNotices';
import { createAppRouter, prefetchScreens } from './routes/tree';
import { invoke } from './shell/client';
import { QueryProvider } from './shell/queries/provider';
import { signalReady } from './shell/transport';
import { ThemeProvider } from './theme/theme';

const backend = {
  checkPickerGate: () => invoke('check_picker_gate'),
  checkOnboardingStatus: () => invoke('check_onboarding_status'),
};

export function App() {
  const [router] = useState(() => createAppRouter({ backend }));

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
      <QueryProvider>
        <RouterProvider router={router} />
        <DeferredNotices />
      </QueryProvider>
    </ThemeProvider>
  );
}
