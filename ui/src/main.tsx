import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { startTransport } from './shell/transport';
import './i18n';
import { App } from './App';
import './styles/app.css';
import './ui/ui.css';

// Before rendering: the token must leave the address bar before anything else reads it.
startTransport();

const container = document.getElementById('root');
if (!container) throw new Error('index.html has no #root element');

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
