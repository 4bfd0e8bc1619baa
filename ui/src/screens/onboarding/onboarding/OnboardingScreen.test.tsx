import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { notify } from '../../../notices/notify';
import { ONBOARDING_STEP_KEY } from '../../../shell/queries';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { SystemBudgetTemplateDetail } from '../../../types';
import { OnboardingScreen } from './OnboardingScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));
const navigate = vi.fn(() => Promise.resolve());
vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children }: { to: string; children: ReactNode }) => <a href={to}>{children}</a>,
  useNavigate: () => navigate,
}));

const STARTER: SystemBudgetTemplateDetail = {
  id: 'canadian-starter',
  name: 'Budget de départ',
  description: null,
  groups: [{ name: 'Vie courante', categories: [{ name: 'Épicerie', target_cents: 60_000 }] }],
} as SystemBudgetTemplateDetail;

type Language = 'en' | 'fr';

const TEXTS = {
  en: { next: 'Next', skip: 'Skip for now', back: 'Back', name: /^Name/, institution: /^Institution/, balance: 'Balance', value: /^Estimated value/ },
  fr: { next: 'Suivant', skip: 'Passer pour l’instant', back: 'Retour', name: /^Nom/, institution: /^Institution/, balance: 'Solde', value: /^Valeur estimée/ },
};

function show(language: Language) {
  const Providers = providers(testClient(), language);
  render(
    <Providers>
      <ValuesVisibilityProvider>
        <OnboardingScreen />
      </ValuesVisibilityProvider>
    </Providers>,
  );
  const texts = TEXTS[language];
  return {
    texts,
    type: (label: string | RegExp, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } }),
    /** Text typed as a browser reports it: an input event (the amount's text is kept as it comes). */
    input: (label: string | RegExp, text: string) => {
      const field = screen.getByLabelText(label) as HTMLInputElement;
      fireEvent.input(field, { target: { value: text } });
      return field;
    },
    /** An amount typed key by key, so each readable part on the way is reported as a user's would be. */
    typeAmount(label: string | RegExp, text: string) {
      const field = screen.getByLabelText(label) as HTMLInputElement;
      fireEvent.focus(field);
      for (let end = 1; end <= text.length; end++) fireEvent.change(field, { target: { value: text.slice(0, end) } });
      return field;
    },
    press: (name: string) => fireEvent.click(screen.getByRole('button', { name })),
    heading: () => screen.getByRole('heading', { level: 2 }).textContent,
  };
}

const WRITES = ['create_account', 'update_account_balance', 'create_asset', 'apply_system_template', 'complete_onboarding'];
const written = () => WRITES.flatMap((name) => calls(name).map((args) => [name, args]));

beforeEach(() => {
  localStorage.clear();
  answerCommands({
    get_accounts: [],
    get_assets: [],
    get_income_sources: [],
    get_ai_config: { configured: false },
    get_active_profile: { kind: 'local' },
    get_system_template_detail: STARTER,
    create_account: (args: { name: string }) => ({ id: 4, ...args, balance_cents: 0 }),
    update_account_balance: (args: { id: number; balance_cents: number }) => ({ id: args.id, balance_cents: args.balance_cents }),
    create_asset: (args: Record<string, unknown>) => ({ id: 8, ...args }),
    apply_system_template: { groups_created: 1, categories_created: 1, skipped_groups: [] },
    complete_onboarding: null,
  });
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('a refused amount on a set-up step', () => {
  // Each amount reads on the way ("12,34", "250 000,55") before its last key makes it unreadable.
  it.each([
    { language: 'fr' as const, typed: '12,345', says: 'Ce montant peut se lire de deux façons' },
    { language: 'en' as const, typed: '12.345', says: 'Two digits at most after the decimal point.' },
  ])('$language: the account with a balance of "$typed" is not added, by its button or by Next', async ({ language, typed, says }) => {
    const page = show(language);
    page.type(page.texts.name, 'Chèques');
    page.type(page.texts.institution, 'Caisse');
    const balance = page.typeAmount(page.texts.balance, typed);
    fireEvent.blur(balance);

    fireEvent.submit(balance.closest('form')!);
    await settle();
    page.press(page.texts.next);
    await settle();

    expect(written()).toEqual([]);
    expect(notify.success).not.toHaveBeenCalled();
    expect(page.heading()).toBe(language === 'fr' ? 'Vos comptes' : 'Your accounts');
    expect(balance.value).toBe(typed);
    expect(document.activeElement).toBe(balance);
    expect(screen.getByRole('alert').textContent).toContain(says);
  });

  it('the asset worth "250 000,559" is not added, and Next stays on the step', async () => {
    localStorage.setItem(ONBOARDING_STEP_KEY, 'assets');
    const page = show('fr');
    await screen.findByRole('heading', { name: 'Ce que vous possédez' });
    page.type(page.texts.name, 'Maison');
    const value = page.typeAmount(page.texts.value, '250 000,559');
    page.press('Ajouter un actif');
    await settle();
    page.press(page.texts.next);
    await settle();

    expect(written()).toEqual([]);
    expect(page.heading()).toBe('Ce que vous possédez');
    expect(value.value).toBe('250 000,559');
    expect(screen.getByRole('alert').textContent).toBe('Deux chiffres au plus après la virgule.');
  });

  it('the starter budget with a target of "12,345" is not added, and the set-up is not closed', async () => {
    localStorage.setItem(ONBOARDING_STEP_KEY, 'budget');
    const page = show('fr');
    const target = await screen.findByLabelText('Cible mensuelle pour Épicerie');
    page.typeAmount('Cible mensuelle pour Épicerie', '12,345');
    page.press('Utiliser ce budget');
    await settle();

    expect(written()).toEqual([]);
    expect(navigate).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(target);
    expect(screen.getByRole('alert').textContent).toContain('Ce montant peut se lire de deux façons');

    // Mended, it is sent as typed.
    page.typeAmount('Cible mensuelle pour Épicerie', '12,35');
    page.press('Utiliser ce budget');
    await waitFor(() => expect(navigate).toHaveBeenCalled());
    expect(calls('apply_system_template')[0]).toMatchObject({
      overrides: [{ group_name: 'Vie courante', category_name: 'Épicerie', target_cents: 1235 }],
    });
    // Done: a later visit starts over.
    expect(localStorage.getItem(ONBOARDING_STEP_KEY)).toBeNull();
  });
});

describe('leaving a set-up step', () => {
  it('Next saves the account typed, with its balance, and goes on', async () => {
    const page = show('fr');
    page.type(page.texts.name, 'Chèques');
    page.type(page.texts.institution, 'Caisse');
    page.typeAmount(page.texts.balance, '1 234,50');
    page.press(page.texts.next);

    await screen.findByRole('heading', { name: 'Vos revenus' });
    expect(written()).toEqual([
      ['create_account', { name: 'Chèques', institution: 'Caisse', account_type: 'chequing', currency: 'CAD' }],
      ['update_account_balance', { id: 4, balance_cents: 123_450 }],
    ]);
    expect(notify.success).toHaveBeenCalledWith('Modifications enregistrées');
  });

  it('Next saves the asset typed and goes on', async () => {
    localStorage.setItem(ONBOARDING_STEP_KEY, 'assets');
    const page = show('en');
    await screen.findByRole('heading', { name: 'What you own' });
    page.type(page.texts.name, 'House');
    page.typeAmount(page.texts.value, '250,000');
    page.press(page.texts.next);

    await screen.findByRole('heading', { name: 'Import a statement' });
    expect(written()).toEqual([['create_asset', { name: 'House', asset_type: 'real_estate', value_cents: 25_000_000 }]]);
  });

  it.each([
    { how: 'Next', press: 'Next' },
    { how: 'Back', press: 'Back' },
    { how: 'a step of the list', press: 'Accounts' },
  ])('$how with a form that is not complete stays and says what is missing', async ({ press }) => {
    localStorage.setItem(ONBOARDING_STEP_KEY, 'assets');
    const page = show('en');
    await screen.findByRole('heading', { name: 'What you own' });
    page.type(page.texts.name, 'House');
    page.press(press);
    await settle();

    expect(written()).toEqual([]);
    expect(page.heading()).toBe('What you own');
    expect(screen.getByRole('alert').textContent).toBe("Enter what it's worth");
    expect(screen.getByLabelText(page.texts.name)).toHaveProperty('value', 'House');
  });

  it('Skip for now leaves a filled form unsaved; Next on an empty form just goes on', async () => {
    const page = show('en');
    page.type(page.texts.name, 'Everyday');
    page.typeAmount(page.texts.balance, '12.345');
    page.press(page.texts.skip);
    await screen.findByRole('heading', { name: 'Your income' });
    page.press(page.texts.next);
    await screen.findByRole('heading', { name: 'What you own' });
    page.press(page.texts.next);
    await screen.findByRole('heading', { name: 'Import a statement' });
    expect(written()).toEqual([]);
  });

  it('comes back to the step shown last after a visit elsewhere', async () => {
    const page = show('en');
    page.press(page.texts.next);
    await screen.findByRole('heading', { name: 'Your income' });
    page.press('Import');
    await screen.findByRole('heading', { name: 'Import a statement' });
    expect(await screen.findByRole('link', { name: 'Set up statement reading' })).toBeTruthy();
    cleanup();

    show('en');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Import a statement');
    expect(screen.getByText('Step 4 of 5', { selector: 'p' })).toBeTruthy();
  });
});

describe('a set-up form left for another page', () => {
  // The step unmounts when the rail or the address takes the user elsewhere; the form is there on return.
  it.each([
    {
      step: 'accounts',
      heading: 'Vos comptes',
      fill: (page: ReturnType<typeof show>) => {
        page.input(page.texts.name, 'REER collectif');
        page.input(page.texts.institution, 'Caisse du quartier');
        page.input(page.texts.balance, '8 000');
      },
      shown: { name: 'REER collectif', institution: 'Caisse du quartier', amount: /^8\s000,00$/ },
      amount: 'Solde',
      saved: [
        ['create_account', { name: 'REER collectif', institution: 'Caisse du quartier', account_type: 'chequing', currency: 'CAD' }],
        ['update_account_balance', { id: 4, balance_cents: 800_000 }],
      ],
    },
    {
      step: 'assets',
      heading: 'Ce que vous possédez',
      fill: (page: ReturnType<typeof show>) => {
        page.input(page.texts.name, 'Chalet');
        page.input(page.texts.value, '8 000');
      },
      shown: { name: 'Chalet', amount: /^8\s000,00$/ },
      amount: /^Valeur estimée/,
      saved: [['create_asset', { name: 'Chalet', asset_type: 'real_estate', value_cents: 800_000 }]],
    },
  ])('the $step form comes back as typed, and Next then saves it', async ({ step, heading, fill, shown, amount, saved }) => {
    localStorage.setItem(ONBOARDING_STEP_KEY, step);
    fill(show('fr'));
    cleanup();
    expect(written()).toEqual([]);

    const page = show('fr');
    await screen.findByRole('heading', { name: heading });
    expect(screen.getByLabelText(page.texts.name)).toHaveProperty('value', shown.name);
    if (shown.institution) expect(screen.getByLabelText(page.texts.institution)).toHaveProperty('value', shown.institution);
    expect((screen.getByLabelText(amount) as HTMLInputElement).value).toMatch(shown.amount);
    page.press(page.texts.next);
    await waitFor(() => expect(written()).toEqual(saved));

    // Saved, the form is empty, and so is the step on the next visit.
    cleanup();
    localStorage.setItem(ONBOARDING_STEP_KEY, step);
    show('fr');
    expect(screen.getByLabelText(page.texts.name)).toHaveProperty('value', '');
  });

  it('a refused amount comes back with its reason and still stops Next', async () => {
    const first = show('en');
    first.input(first.texts.name, 'Group RRSP');
    first.input(first.texts.institution, 'Work plan');
    first.input(first.texts.balance, '8,000.559');
    cleanup();

    const page = show('en');
    const balance = screen.getByLabelText(page.texts.balance) as HTMLInputElement;
    expect(balance.value).toBe('8,000.559');
    expect(screen.getByRole('alert').textContent).toBe('Two digits at most after the decimal point.');
    page.press(page.texts.next);
    await settle();
    expect(written()).toEqual([]);
    expect(document.activeElement).toBe(balance);
    expect(page.heading()).toBe('Your accounts');

    // Mended, it goes.
    page.input(page.texts.balance, '8,000.55');
    page.press(page.texts.next);
    await screen.findByRole('heading', { name: 'Your income' });
    expect(written()).toEqual([
      ['create_account', { name: 'Group RRSP', institution: 'Work plan', account_type: 'chequing', currency: 'CAD' }],
      ['update_account_balance', { id: 4, balance_cents: 800_055 }],
    ]);
  });
});
