// A page fragment that drives the real command client (typed invoke, query
// cache, mutation hooks) inside the browser shell's page. The client spec
// bundles it and injects it into the running application.

import { createRoot } from 'react-dom/client';
import i18next from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { QueryProvider } from '../../src/shell/queries/provider';
import { useAccounts, useCreateAccount } from '../../src/shell/queries/accounts';

function describeError(err: unknown): string {
  return err == null ? '' : typeof err === 'string' ? err : JSON.stringify(err);
}

function Harness() {
  const accounts = useAccounts();
  const create = useCreateAccount();
  return (
    <section aria-label="Client harness">
      <ul aria-label="Accounts">
        {accounts.data?.map((a) => (
          <li key={a.id}>
            {a.name} | {a.institution} | {a.account_type} | {a.currency} | {a.balance_cents}
          </li>
        ))}
      </ul>
      <p data-testid="read">{accounts.status}</p>
      <p data-testid="read-error">{describeError(accounts.error)}</p>
      <button
        type="button"
        onClick={() =>
          create.mutate({ name: '  Everyday chequing ', institution: 'Credit union', account_type: 'chequing', currency: 'CAD' })
        }
      >
        Add account
      </button>
      <p data-testid="write">{create.status}</p>
      <p data-testid="write-result">{create.data ? `${create.data.id}:${create.data.name}` : describeError(create.error)}</p>
    </section>
  );
}

const i18n = i18next.createInstance();
void i18n.init({ lng: 'en', resources: { en: { translation: {} } }, initAsync: false });

const host = document.createElement('div');
document.body.append(host);
createRoot(host).render(
  <I18nextProvider i18n={i18n}>
    <QueryProvider>
      <Harness />
    </QueryProvider>
  </I18nextProvider>,
);
