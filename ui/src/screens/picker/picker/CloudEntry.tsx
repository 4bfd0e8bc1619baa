import { useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { normaliseError } from '../../../shell/errors';
import { useAuthSession, useContinueCloudSession, useStartLogin } from '../../../shell/queries/auth';
import { Button } from '../../../ui';

/** What the cloud entry offers: nothing yet, the stored account, or signing in. */
export type CloudEntryState = 'resolving' | 'continue' | 'sign-in';

/**
 * The picker's Tavio Cloud entry. While the session is being read its one button waits; a
 * signed-in account is offered to continue with; otherwise the user signs in or creates an
 * account in the browser, and the frame goes home once the sign-in comes back.
 */
export function CloudEntry() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const session = useAuthSession();
  const continueSession = useContinueCloudSession();
  const startLogin = useStartLogin();
  const [browserOpened, setBrowserOpened] = useState(false);

  const state: CloudEntryState = session.isPending
    ? 'resolving'
    : session.data?.status === 'LoggedIn'
      ? 'continue'
      : 'sign-in';

  const signIn = (entry: 'SignIn' | 'SignUp') =>
    startLogin.mutate(
      { intent: { kind: 'Login' }, entry },
      {
        onSuccess: () => setBrowserOpened(true),
        onError: () => notify.error(t('datasets.cloudFailed')),
      },
    );

  const carryOn = () =>
    continueSession.mutate(undefined, {
      onSuccess: () => void navigate({ to: '/', replace: true }),
      onError: (error) =>
        notify.error(normaliseError(error).type === 'auth' ? t('profile.sessionExpired') : t('datasets.cloudFailed')),
    });

  return (
    <div className="picker__cloud" data-cloud-state={state}>
      {state === 'resolving' && (
        <Button variant="outline" size="lg" className="picker__cloud-action" disabled>
          {t('datasets.checkingCloud')}
        </Button>
      )}
      {state === 'continue' && session.data?.status === 'LoggedIn' && (
        <Button size="lg" className="picker__cloud-action" disabled={continueSession.isPending} onClick={carryOn}>
          <span className="picker__label" title={session.data.email}>
            {t('datasets.continueAs', { email: session.data.email })}
          </span>
        </Button>
      )}
      {state === 'sign-in' && (
        <div className="picker__cloud-actions">
          <Button size="lg" className="picker__cloud-action" disabled={startLogin.isPending} onClick={() => signIn('SignIn')}>
            {t('datasets.loginWithCloud')}
          </Button>
          <Button
            variant="ghost"
            className="picker__cloud-action"
            disabled={startLogin.isPending}
            onClick={() => signIn('SignUp')}
          >
            {t('datasets.createAccount')}
          </Button>
          {browserOpened && (
            <p className="picker__cloud-note" role="status">
              {t('datasets.cloudBrowserNote')}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
