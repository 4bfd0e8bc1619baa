import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { invoke } from '../../../shell/transport';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { notify } from '../../../notices/notify';
import type { AiConfigResponse } from '../../../types';
import { ReadingSection } from './ReadingSection';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const FRESH: AiConfigResponse = { provider: null, configured: false, region: 'us-east-1' };
const INVALID = { type: 'invalid_credentials', message: 'AI credentials are invalid', setup_url: '/settings' };

function renderSection(table: Record<string, unknown>, lng: 'en' | 'fr' = 'en') {
  answerCommands(table);
  const Wrapper = providers(testClient(), lng);
  render(
    <Wrapper>
      <ReadingSection />
    </Wrapper>,
  );
}

/** Waits until the saved settings have filled the form. */
const loaded = () => screen.findByRole('button', { name: /^(Save|Update) credentials$|^(Enregistrer|Mettre à jour)/ });
const service = () => screen.getByRole('region', { name: 'Service' });
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const enter = (label: string) => fireEvent.submit(screen.getByLabelText(label).closest('form')!);

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('Reading statements', () => {
  it('saves an OpenAI key with Enter, then shows the provider as connected', async () => {
    let config = FRESH;
    renderSection({
      get_ai_config: () => config,
      save_openai_credentials: () => {
        config = { provider: 'openai', configured: true, region: 'us-east-1' };
        return null;
      },
    });
    await loaded();
    expect(within(service()).getByText("Tavio can't read statements yet")).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Test connection' }).hasAttribute('disabled')).toBe(true);

    fireEvent.click(screen.getByRole('radio', { name: /OpenAI/ }));
    enter('API key');
    await settle();
    // A missing key is said beside the field, and nothing is sent.
    expect(screen.getByRole('alert').textContent).toBe('Enter the API key.');
    expect(screen.getByLabelText('API key').getAttribute('aria-invalid')).toBe('true');
    expect(calls('save_openai_credentials')).toHaveLength(0);

    type('API key', 'sk-test');
    enter('API key');
    await settle();
    await settle();
    expect(calls('save_openai_credentials')).toEqual([{ api_key: 'sk-test' }]);
    expect(notify.success).toHaveBeenCalledWith('Settings saved');
    expect(within(service()).getAllByText('OpenAI')).toHaveLength(2);  // the status row and the choice
    expect(within(service()).getByText('Connected')).toBeTruthy();
    expect(screen.getByRole('radio', { name: /OpenAI/ }).getAttribute('aria-checked')).toBe('true');
    expect((screen.getByLabelText('API key') as HTMLInputElement).value).toBe('');
    expect(screen.getByRole('button', { name: 'Update credentials' })).toBeTruthy();
    expect(screen.getByText('Connection works')).toBeTruthy();
  });

  it('puts refused credentials beside the secret and keeps what was typed', async () => {
    renderSection({
      get_ai_config: FRESH,
      save_aws_credentials: () => {
        throw INVALID;
      },
    });
    await loaded();
    // Bedrock is the default; the region comes from the settings.
    expect((screen.getByLabelText('Region') as HTMLInputElement).value).toBe('us-east-1');
    enter('Region');
    await settle();
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual([
      'Enter the access key ID.',
      'Enter the secret access key.',
    ]);
    type('Access key ID', ' AKIAEXAMPLE ');
    type('Secret access key', 'wrong');
    type('Region', 'ca-central-1');
    enter('Region');
    await settle();
    expect(calls('save_aws_credentials')).toEqual([
      { access_key: 'AKIAEXAMPLE', secret_key: 'wrong', region: 'ca-central-1' },
    ]);
    expect(screen.getByRole('alert').textContent).toBe('These credentials were refused. Check them and try again.');
    expect(screen.getByLabelText('Secret access key').getAttribute('aria-invalid')).toBe('true');
    expect((screen.getByLabelText('Secret access key') as HTMLInputElement).value).toBe('wrong');
    expect(notify.success).not.toHaveBeenCalled();
  });

  it('Escape empties the form', async () => {
    renderSection({ get_ai_config: { provider: 'bedrock', configured: false, region: 'eu-west-1' } });
    await loaded();
    type('Access key ID', 'AKIA');
    type('Region', 'us-west-2');
    fireEvent.keyDown(screen.getByLabelText('Access key ID'), { key: 'Escape' });
    expect((screen.getByLabelText('Access key ID') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Region') as HTMLInputElement).value).toBe('eu-west-1');
  });

  it('tests the connection and says what came back', async () => {
    let answer: () => unknown = () => ({ status: 'ok', provider: 'bedrock' });
    renderSection({
      get_ai_config: { provider: 'bedrock', configured: true, region: 'us-east-1' },
      test_ai_connection: () => answer(),
    });
    expect(await screen.findByText('Not checked yet')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Test connection' }));
    expect(await screen.findByText('Connection works')).toBeTruthy();
    answer = () => {
      throw { type: 'unavailable', message: 'AI service unreachable' };
    };
    fireEvent.click(screen.getByRole('button', { name: 'Test again' }));
    expect(await screen.findByText("The connection couldn't be tested right now.")).toBeTruthy();
  });

  it('removes the credentials only after the question is confirmed', async () => {
    let config: AiConfigResponse = { provider: 'openai', configured: true, region: 'us-east-1' };
    renderSection({
      get_ai_config: () => config,
      clear_ai_credentials: () => {
        config = { ...config, configured: false };
        return null;
      },
    });
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: 'Remove credentials' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText(/Statement reading stops until you add them again/)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await settle();
    expect(calls('clear_ai_credentials')).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: 'Remove credentials' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Remove credentials' }));
    await settle();
    await settle();
    expect(calls('clear_ai_credentials')).toHaveLength(1);
    expect(notify.success).toHaveBeenCalledWith('Credentials removed');
    expect(within(service()).getByText("Tavio can't read statements yet")).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove credentials' })).toBeNull();
  });

  it('speaks French', async () => {
    renderSection({ get_ai_config: FRESH }, 'fr');
    await loaded();
    expect(screen.getByRole('heading', { name: 'Lecture des relevés' })).toBeTruthy();
    expect(vi.mocked(invoke)).toHaveBeenCalledWith('get_ai_config', {});
  });
});
