// The profile menu at the end of the top bar. A local profile gets a button back to the picker;
// a profile linked to Tavio Cloud gets the account menu (who is signed in, the profile page,
// sign in or sign out), and an expired session is said once.

import { useEffect, useRef, useState } from 'react';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { notify } from '../notices/notify';
import { useAuthSession, useSignOut, useStartLogin, useUserAvatar } from '../shell/queries/auth';
import { useActiveProfile } from '../shell/queries/datasets';
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '../ui';
import { AvatarImage, UserIcon } from './AvatarImage';
import './profile-menu.css';

/** What the cloud-linked button knows of the session. */
export type SessionDisplay = 'loading' | 'unavailable' | 'logged-out' | 'logged-in' | 'session-expired';

/** The session query as the account menu and the profile page show it (their `data-auth-state`). */
export function sessionDisplay(session: {
  isPending: boolean;
  isError: boolean;
  data?: { status: string } | undefined;
}): SessionDisplay {
  if (session.isPending) return 'loading';
  if (session.isError) return 'unavailable';
  switch (session.data?.status) {
    case 'LoggedOut':
      return 'logged-out';
    case 'LoggedIn':
      return 'logged-in';
    case 'SessionExpired':
      return 'session-expired';
    default:
      return 'unavailable';
  }
}

export function ProfileMenu() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const profile = useActiveProfile();
  const cloud = profile.data?.kind === 'cloud-linked';
  const session = useAuthSession(cloud);
  const signedIn = cloud && session.data?.status === 'LoggedIn';
  const avatar = useUserAvatar(signedIn);
  const startLogin = useStartLogin();
  const signOut = useSignOut(() => navigate({ to: '/picker' }));
  const [open, setOpen] = useState(false);

  const display: SessionDisplay | null = cloud ? sessionDisplay(session) : null;

  // One warning per expiry: again only after the state has left "session-expired".
  const warned = useRef(false);
  useEffect(() => {
    if (display === 'session-expired') {
      if (!warned.current) notify.error(t('profile.sessionExpired'));
      warned.current = true;
    } else if (display !== null) {
      warned.current = false;
    }
  }, [display, t]);

  if (profile.isPending) {
    return (
      <Button variant="ghost" size="icon" className="profile-menu__button" disabled aria-label={t('profile.loading')}>
        <UserIcon />
      </Button>
    );
  }

  if (!cloud) {
    return (
      <Button
        variant="ghost"
        className="profile-menu__switch"
        onClick={() => void navigate({ to: '/picker', search: { from: 'switch' } })}
      >
        <UserIcon />
        {t('datasets.switchProfile')}
      </Button>
    );
  }

  const active = profile.data;
  const email = session.data?.status === 'LoggedIn' ? session.data.email : null;
  const name = session.data?.status === 'LoggedIn' ? (session.data.name ?? '').trim() : '';
  const signIn = () =>
    startLogin.mutate(
      { intent: { kind: 'Login' }, entry: 'SignIn' },
      { onError: () => notify.error(t('datasets.cloudFailed')) },
    );

  return (
    <DropdownMenu open={open} onOpenChange={setOpen}>
      <DropdownMenuTrigger asChild>
        <button
          type="button"
          className={`profile-menu__button${display === 'session-expired' ? ' profile-menu__button--caution' : ''}`}
          aria-label={t('profile.accountMenu', { email: email ?? active?.label ?? '' })}
          data-auth-state={display ?? undefined}
        >
          <AvatarImage avatar={avatar.data} size={32} alt="" />
        </button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="profile-menu__content">
        {active && !active.is_signed_in && (
          <DropdownMenuLabel className="profile-menu__caption">{t('datasets.signedOut')}</DropdownMenuLabel>
        )}
        {email !== null && (
          <DropdownMenuLabel className="profile-menu__who">
            <span className="profile-menu__signed-in-as">{t('profile.signedInAs')}</span>
            <span className="profile-menu__line" title={email}>
              {email}
            </span>
            {name !== '' && (
              <span className="profile-menu__line profile-menu__name" title={name}>
                {name}
              </span>
            )}
          </DropdownMenuLabel>
        )}
        <DropdownMenuSeparator />
        {email !== null && (
          <DropdownMenuItem onSelect={() => void navigate({ to: '/profile' })}>{t('profile.menuItem')}</DropdownMenuItem>
        )}
        {active && !active.is_signed_in && (
          <DropdownMenuItem onSelect={signIn}>{t('datasets.signInWithCloud')}</DropdownMenuItem>
        )}
        {email !== null && (
          <DropdownMenuItem onSelect={() => signOut.mutate(undefined)}>{t('profile.signOut')}</DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
