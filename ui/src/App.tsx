import { useEffect } from 'react';
import { signalReady } from './shell/transport';
import { QueryProvider } from './shell/queries/provider';
import { StartPage } from './pages/StartPage';
import { Notices } from './notices/Notices';
import { ThemeProvider } from './theme/theme';

export function App() {
  // Effects run after the first commit, so the shell only sends events to a painted page.
  useEffect(() => {
    signalReady();
  }, []);

  return (
    <ThemeProvider>
      <QueryProvider>
        <StartPage />
        <Notices />
      </QueryProvider>
    </ThemeProvider>
  );
}
