import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { sessionDisplay } from '../../../frame/ProfileMenu';
import { useAuthSession, useStartLogin, useTfsaAccumulatedLimit, useUserProfile } from '../../../shell/queries/auth';
import { useValuesHidden } from '../../../theme/valuesHidden';
import { Alert, Button, Card, CardContent, CardHeader, CardTitle, MoneyText, Skeleton } from '../../../ui';
import { AvatarPicker } from './AvatarPicker';
import { ProfileForm } from './ProfileForm';
import './profile.css';

/**
 * The signed-in account's own profile: the picture, the names, date of birth, income range and
 * where the user lives. It belongs to the Tavio Cloud account, so signed out the page asks to sign
 * in instead.
 */
export function ProfileScreen() {
  const { t } = useTranslation();
  const session = useAuthSession();
  const signedIn = session.data?.status === 'LoggedIn';

  return (
    <div className="screen screen--padded profile" data-auth-state={sessionDisplay(session)}>
      <PageHeader title={t('profile.title')} />
      {session.isPending ? (
        <Skeleton rows={4} />
      ) : signedIn && session.data?.status === 'LoggedIn' ? (
        <SignedInProfile email={session.data.email} name={session.data.name} />
      ) : (
        <SignInPrompt />
      )}
    </div>
  );
}

function SignInPrompt() {
  const { t } = useTranslation();
  const startLogin = useStartLogin();
  const [browserOpened, setBrowserOpened] = useState(false);
  const [failed, setFailed] = useState(false);
  const signIn = () => {
    setFailed(false);
    startLogin.mutate(
      { intent: { kind: 'Login' }, entry: 'SignIn' },
      { onSuccess: () => setBrowserOpened(true), onError: () => setFailed(true) },
    );
  };
  return (
    <Card className="profile__prompt" data-testid="profile-sign-in">
      <CardHeader>
        <CardTitle>{t('profile.signInRequiredTitle')}</CardTitle>
      </CardHeader>
      <CardContent className="profile__prompt-body">
        <p>{t('profile.signInRequiredBody')}</p>
        <div>
          <Button onClick={signIn} disabled={startLogin.isPending}>
            {t('datasets.signInWithCloud')}
          </Button>
        </div>
        {browserOpened && <p role="status">{t('datasets.cloudBrowserNote')}</p>}
        {failed && <Alert variant="over">{t('datasets.cloudFailed')}</Alert>}
      </CardContent>
    </Card>
  );
}

function SignedInProfile({ email, name }: { email: string; name: string | null }) {
  const { t } = useTranslation();
  const profile = useUserProfile();
  const tfsa = useTfsaAccumulatedLimit();
  const { maskProps } = useValuesHidden();

  return (
    <div className="profile__columns">
      <Card className="profile__card">
        <CardContent className="profile__card-body">
          <AvatarPicker name={(name ?? '').trim() || email} />
          {profile.isPending ? (
            <Skeleton rows={6} />
          ) : profile.isError ? (
            <Alert variant="over">{t('profile.loadFailed')}</Alert>
          ) : (
            // A fresh form for each stored version, so a save shows what was written.
            <ProfileForm key={profile.data?.updated_at ?? 'new'} email={email} profile={profile.data ?? null} />
          )}
        </CardContent>
      </Card>
      {tfsa.data && (
        <Card className="profile__side" data-testid="profile-tfsa">
          <CardHeader>
            <CardTitle>{t('profile.tfsaAccumulatedLimit')}</CardTitle>
          </CardHeader>
          <CardContent className="profile__tfsa">
            <div className="profile__figure">
              <MoneyText cents={tfsa.data.total_cents} {...maskProps} />
            </div>
            <p className="profile__note">
              {t('profile.tfsaAccumulatedLimitCaption', { year: tfsa.data.eligible_from_year })}{' '}
              {t('profile.tfsaAccumulatedLimitNote')}{' '}
              {t('profile.tfsaKnownThrough', { year: tfsa.data.known_through_year })}
            </p>
          </CardContent>
        </Card>
      )}
    </div>
  );
}
