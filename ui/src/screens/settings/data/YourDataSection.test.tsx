import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { invoke } from '../../../shell/transport';
import { queryKeys } from '../../../shell/queries';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { YourDataSection } from './YourDataSection';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));

const STARTER = [{ id: 'canadian-starter', name: 'Canadian Starter Budget', description: 'd' }];

function renderSection(table: Record<string, unknown>, lng: 'en' | 'fr' = 'en') {
  answerCommands({ list_system_templates: STARTER, ...table });
  const qc = testClient();
  const Wrapper = providers(qc, lng);
  render(
    <Wrapper>
      <YourDataSection />
    </Wrapper>,
  );
  return qc;
}


/** The card (settings group) whose heading is `name`. */
const card = (name: string) => screen.getByRole('region', { name });

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  localStorage.clear();
});

describe('Your data', () => {
  it('reports where a backup went, and nothing for a cancelled dialog', async () => {
    let answer: unknown = null;
    renderSection({ export_backup: () => answer });
    const backup = card('Backup');
    fireEvent.click(within(backup).getByRole('button', { name: 'Save a backup' }));
    await settle();
    expect(within(backup).queryByRole('status')).toBeNull();

    answer = { path: '/home/me/tavio-backup-2026-03-05.db' };
    fireEvent.click(within(backup).getByRole('button', { name: 'Save a backup' }));
    await settle();
    expect(within(backup).getByRole('status').textContent).toBe('Backup saved to /home/me/tavio-backup-2026-03-05.db');
  });

  it('restores only after the warning is confirmed, then forgets every cached result', async () => {
    const qc = renderSection({ import_backup: true });
    qc.setQueryData(queryKeys.accounts(), []);
    const restore = card('Restore');
    // The consequence is stated before anything happens.
    expect(within(restore).getByText('This replaces your current data')).toBeTruthy();
    fireEvent.click(within(restore).getByRole('button', { name: 'Restore from a backup' }));
    const dialog = await screen.findByRole('dialog', { name: 'This replaces your current data' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await settle();
    expect(calls('import_backup')).toHaveLength(0);

    fireEvent.click(within(restore).getByRole('button', { name: 'Restore from a backup' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Restore from a backup' }));
    await settle();
    expect(calls('import_backup')).toHaveLength(1);
    expect(within(restore).getByRole('status').textContent).toBe('Database restored');
    expect(qc.getQueryData(queryKeys.accounts())).toBeUndefined();
  });

  it.each([
    [{ groups_created: 2, categories_created: 5, skipped_groups: [] }, 'Template imported'],
    [
      { groups_created: 1, categories_created: 2, skipped_groups: ['Food', 'Home'] },
      'Template imported. 2 categories you already had were left as they were.',
    ],
    [
      { groups_created: 0, categories_created: 0, skipped_groups: ['Food'] },
      'Your budget already has every category in that file. Nothing was added.',
    ],
  ])('words an imported template from its counts', async (result, text) => {
    renderSection({ import_budget_template: result });
    fireEvent.click(screen.getByRole('button', { name: 'Import template' }));
    await settle();
    expect(within(card('Budget templates')).getByRole('status').textContent).toBe(text);
  });

  it('says in the interface language that files are chosen in the desktop window', async () => {
    renderSection({}, 'fr');
    vi.mocked(invoke).mockImplementation(((cmd: string) =>
      cmd === 'list_system_templates'
        ? Promise.resolve(STARTER)
        : Promise.reject({ type: 'unavailable', message: 'File choosing is available in the desktop window.' })) as typeof invoke);
    const backup = card('Sauvegarde');
    fireEvent.click(within(backup).getByRole('button', { name: 'Enregistrer une sauvegarde' }));
    await settle();
    // Information, not a failure: nothing went wrong.
    expect(within(backup).queryByRole('alert')).toBeNull();
    const said = within(backup).getByRole('status');
    expect(said.textContent).toBe('Le choix de fichiers est offert dans la fenêtre de bureau.');
    expect(said.className).toContain('your-data__outcome--info');
  });

  it('says at once, without asking to confirm, that a restore needs the desktop window', async () => {
    renderSection({ can_choose_files: false, import_backup: true });
    await settle();
    const restore = card('Restore');
    fireEvent.click(within(restore).getByRole('button', { name: 'Restore from a backup' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(calls('import_backup')).toHaveLength(0);
    expect(within(restore).queryByRole('alert')).toBeNull();
    const said = within(restore).getByRole('status');
    expect(said.textContent).toBe('File choosing is available in the desktop window.');
    expect(said.className).toContain('your-data__outcome--info');
  });

  it("shows a refused file's own message beside the failure", async () => {
    renderSection({});
    vi.mocked(invoke).mockImplementation(((cmd: string) =>
      cmd === 'list_system_templates'
        ? Promise.resolve(STARTER)
        : Promise.reject({ type: 'file', message: 'This file is not a valid Tavio budget template.' })) as typeof invoke);
    fireEvent.click(screen.getByRole('button', { name: 'Import template' }));
    await settle();
    const alert = within(card('Budget templates')).getByRole('alert');
    expect(alert.textContent).toBe(
      "The template couldn't be imported. Please try again.This file is not a valid Tavio budget template.",
    );
  });

  it('applies the starter budget in the interface language', async () => {
    renderSection({ apply_system_template: { groups_created: 4, categories_created: 12, skipped_groups: [] } }, 'fr');
    const templates = card('Modèles de budget');
    expect(await within(templates).findByText('Budget de départ canadien')).toBeTruthy();
    fireEvent.click(within(templates).getByRole('button', { name: 'Ajouter à mon budget' }));
    await settle();
    expect(calls('apply_system_template')).toEqual([{ template_id: 'canadian-starter', locale: 'fr' }]);
    expect(within(templates).getByRole('status').textContent).toBe('Modèle appliqué');
  });

  it('deletes everything only once the word is typed, then restarts', async () => {
    let restart: () => Promise<never> = () => new Promise(() => {});
    renderSection({ delete_all_data: null, 'plugin:process|restart': () => restart() });
    localStorage.setItem('finance.onboarding.dismissed', 'true');
    const danger = card('Danger zone');
    expect(within(danger).getByText('What gets deleted')).toBeTruthy();
    fireEvent.click(within(danger).getByRole('button', { name: 'Delete all data' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete all data?' });
    const confirm = within(dialog).getByRole('button', { name: 'Delete everything' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText('Type DELETE to confirm.'), { target: { value: 'delete' } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText('Type DELETE to confirm.'), { target: { value: 'DELETE' } });
    restart = () => Promise.reject('failed to restart: No such file or directory');
    fireEvent.click(confirm);
    await settle();
    await settle();
    expect(calls('delete_all_data')).toHaveLength(1);
    expect(calls('plugin:process|restart')).toHaveLength(1);
    expect(localStorage.getItem('finance.onboarding.dismissed')).toBeNull();
    expect(within(danger).getByRole('alert').textContent).toBe(
      "Your data was deleted, but Tavio couldn't restart. Please close and reopen it.",
    );
  });
});
