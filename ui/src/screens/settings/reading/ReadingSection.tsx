import { useEffect, useId, useState, type FormEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { RadioGroup } from 'radix-ui';
import {
  useAiConfig,
  useClearAiCredentials,
  useSaveAwsCredentials,
  useSaveOpenAiCredentials,
  useTestAiConnection,
} from '../../../shell/queries';
import { normaliseError } from '../../../shell/errors';
import { notify } from '../../../notices/notify';
import type { AiConfigResponse } from '../../../types';
import {
  Badge,
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Skeleton,
} from '../../../ui';
import { SectionHeading, SettingsGroup, SettingsRow } from '../shared/parts';
import '../shared/settings.css';
import './reading.css';

type Provider = 'bedrock' | 'openai';
const PROVIDERS: readonly Provider[] = ['bedrock', 'openai'];

const PROVIDER_KEYS: Record<Provider, { name: string; description: string }> = {
  bedrock: { name: 'settings.providerBedrock', description: 'settings.providerBedrockDescription' },
  openai: { name: 'settings.providerOpenai', description: 'settings.providerOpenaiDescription' },
};

/** The provider the settings name; the start-up reads a missing one as Bedrock too. */
function savedProvider(config: AiConfigResponse | undefined): Provider {
  return config?.provider === 'openai' ? 'openai' : 'bedrock';
}

type Field = 'api_key' | 'access_key' | 'secret_key' | 'region';
type FieldErrors = Partial<Record<Field, string>>;
/** A failure that belongs to no single field, in the backend's words when it gave any. */
type FormFailure = { text: string; detail?: string } | null;

function ProviderChoice({ value, onChange }: { value: Provider; onChange: (p: Provider) => void }) {
  const { t } = useTranslation();
  const base = useId();
  return (
    <RadioGroup.Root
      className="reading__providers"
      aria-label={t('settings.providerLegend')}
      value={value}
      onValueChange={(next) => {
        if (next === 'bedrock' || next === 'openai') onChange(next);
      }}
    >
      {PROVIDERS.map((p) => (
        <label key={p} htmlFor={`${base}-${p}`} className="reading__provider" data-selected={p === value || undefined}>
          <RadioGroup.Item
            id={`${base}-${p}`}
            value={p}
            className="settings__choice-item"
            aria-describedby={`${base}-${p}-description`}
          >
            <RadioGroup.Indicator className="settings__choice-dot" />
          </RadioGroup.Item>
          <span className="reading__provider-text">
            <span className="reading__provider-name">{t(PROVIDER_KEYS[p].name)}</span>
            <span id={`${base}-${p}-description`} className="reading__provider-description">
              {t(PROVIDER_KEYS[p].description)}
            </span>
          </span>
        </label>
      ))}
    </RadioGroup.Root>
  );
}

/** A labelled field with its error under it, tied to the input for screen readers. */
function FormField({
  id,
  label,
  error,
  note,
  ...input
}: {
  id: string;
  label: string;
  error?: string;
  note?: string;
  value: string;
  onChange: (value: string) => void;
  type?: string;
  placeholder?: string;
  autoComplete?: string;
}) {
  const described = [error ? `${id}-error` : null, note ? `${id}-note` : null].filter(Boolean).join(' ');
  return (
    <div className="reading__field">
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        type={input.type ?? 'text'}
        value={input.value}
        placeholder={input.placeholder}
        autoComplete={input.autoComplete ?? 'off'}
        spellCheck={false}
        invalid={!!error}
        aria-invalid={!!error || undefined}
        aria-describedby={described || undefined}
        onChange={(e) => input.onChange(e.target.value)}
      />
      {note && (
        <p id={`${id}-note`} className="reading__note">
          {note}
        </p>
      )}
      {error && (
        <p id={`${id}-error`} className="reading__error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

type TestState = 'idle' | 'ok' | 'unavailable' | 'not_configured';

export function ReadingSection() {
  const { t } = useTranslation();
  const config = useAiConfig();
  const saveOpenAi = useSaveOpenAiCredentials();
  const saveAws = useSaveAwsCredentials();
  const clear = useClearAiCredentials();
  const test = useTestAiConnection();

  const [provider, setProvider] = useState<Provider>('bedrock');
  const [apiKey, setApiKey] = useState('');
  const [accessKey, setAccessKey] = useState('');
  const [secretKey, setSecretKey] = useState('');
  const [region, setRegion] = useState('');
  const [errors, setErrors] = useState<FieldErrors>({});
  const [failure, setFailure] = useState<FormFailure>(null);
  const [testState, setTestState] = useState<TestState>('idle');
  const [confirmingClear, setConfirmingClear] = useState(false);
  const ids = useId();

  // The saved choice and region fill the form once they are known.
  const loaded = config.data;
  useEffect(() => {
    if (!loaded) return;
    setProvider(savedProvider(loaded));
    setRegion(loaded.region);
  }, [loaded]);

  const configured = loaded?.configured === true;
  const activeProvider = configured ? savedProvider(loaded) : null;
  const saving = saveOpenAi.isPending || saveAws.isPending;

  const resetForm = () => {
    setApiKey('');
    setAccessKey('');
    setSecretKey('');
    setRegion(loaded?.region ?? '');
    setErrors({});
    setFailure(null);
  };

  const onFailed = (raw: unknown, secretField: Field) => {
    const error = normaliseError(raw);
    if (error.type === 'invalid_credentials') {
      setErrors({ [secretField]: t('settings.invalidCredentials') });
      return;
    }
    if (error.type === 'not_configured') {
      setFailure({ text: t('settings.notConfigured') });
      return;
    }
    setFailure({ text: t('toast.saveFailed'), ...(error.message ? { detail: error.message } : {}) });
  };

  const onSaved = () => {
    setApiKey('');
    setSecretKey('');
    setErrors({});
    setFailure(null);
    // A save checks the credentials against the service before it stores them.
    setTestState('ok');
    notify.success(t('settings.saveSuccess'));
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setFailure(null);
    if (provider === 'openai') {
      if (!apiKey.trim()) {
        setErrors({ api_key: t('settings.apiKeyRequired') });
        return;
      }
      setErrors({});
      saveOpenAi.mutate({ api_key: apiKey }, { onSuccess: onSaved, onError: (e) => onFailed(e, 'api_key') });
      return;
    }
    const next: FieldErrors = {};
    if (!accessKey.trim()) next.access_key = t('settings.accessKeyRequired');
    if (!secretKey.trim()) next.secret_key = t('settings.secretKeyRequired');
    if (!region.trim()) next.region = t('settings.regionRequired');
    setErrors(next);
    if (Object.keys(next).length > 0) return;
    saveAws.mutate(
      { access_key: accessKey.trim(), secret_key: secretKey, region: region.trim() },
      { onSuccess: onSaved, onError: (e) => onFailed(e, 'secret_key') },
    );
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    resetForm();
  };

  const runTest = () => {
    test.mutate(undefined, {
      onSuccess: () => setTestState('ok'),
      onError: (raw) => setTestState(normaliseError(raw).type === 'not_configured' ? 'not_configured' : 'unavailable'),
    });
  };

  const runClear = () => {
    setConfirmingClear(false);
    clear.mutate(undefined, {
      onSuccess: () => {
        resetForm();
        setTestState('idle');
        notify.success(t('settings.credentialsCleared'));
      },
      onError: (raw) => {
        const message = normaliseError(raw).message;
        notify.error(t('toast.saveFailed'), message ? { description: message } : undefined);
      },
    });
  };

  const testText: Record<TestState, string> = {
    idle: t('settings.connectionUnchecked'),
    ok: t('settings.testSuccess'),
    unavailable: t('settings.testUnavailable'),
    not_configured: t('settings.notConfigured'),
  };

  return (
    <div className="settings__section">
      <SectionHeading title={t('settings.readingTitle')} description={t('settings.readingDescription')} />

      <SettingsGroup title={t('settings.sectionService')}>
        {config.isPending ? (
          <Skeleton rows={3} />
        ) : (
          <>
            <SettingsRow
              title={configured ? t(PROVIDER_KEYS[activeProvider!].name) : t('settings.notConfiguredPrompt')}
              description={configured ? t('settings.keychainNote') : t('settings.enterCredentials')}
              control={configured ? () => <Badge variant="good">{t('settings.connected')}</Badge> : undefined}
            />
            <form className="reading__form" onSubmit={submit} onKeyDown={onKeyDown} noValidate>
              <fieldset className="reading__fieldset">
                <legend className="settings__row-title">{t('settings.providerLegend')}</legend>
                <p className="settings__row-description">{t('settings.providerDescription')}</p>
                <ProviderChoice
                  value={provider}
                  onChange={(p) => {
                    setProvider(p);
                    setErrors({});
                    setFailure(null);
                  }}
                />
              </fieldset>
              {provider === 'openai' ? (
                <FormField
                  id={`${ids}-api-key`}
                  label={t('settings.apiKey')}
                  type="password"
                  value={apiKey}
                  onChange={setApiKey}
                  error={errors.api_key}
                />
              ) : (
                <>
                  <FormField
                    id={`${ids}-access-key`}
                    label={t('settings.accessKeyId')}
                    placeholder={t('settings.accessKeyPlaceholder')}
                    value={accessKey}
                    onChange={setAccessKey}
                    error={errors.access_key}
                  />
                  <FormField
                    id={`${ids}-secret-key`}
                    label={t('settings.secretAccessKey')}
                    type="password"
                    placeholder={t('settings.secretKeyPlaceholder')}
                    value={secretKey}
                    onChange={setSecretKey}
                    error={errors.secret_key}
                  />
                  <FormField
                    id={`${ids}-region`}
                    label={t('settings.region')}
                    value={region}
                    onChange={setRegion}
                    note={t('settings.regionNote')}
                    error={errors.region}
                  />
                </>
              )}
              {failure && (
                <div className="reading__failure" role="alert">
                  <span>{failure.text}</span>
                  {failure.detail && <span className="reading__detail">{failure.detail}</span>}
                </div>
              )}
              <div className="reading__actions">
                <Button type="submit" disabled={saving} aria-busy={saving || undefined}>
                  {saving
                    ? t('settings.saving')
                    : configured
                      ? t('settings.updateCredentials')
                      : t('settings.saveCredentials')}
                </Button>
                {configured && (
                  <Button
                    type="button"
                    variant="outline"
                    disabled={clear.isPending}
                    aria-busy={clear.isPending || undefined}
                    onClick={() => setConfirmingClear(true)}
                  >
                    {clear.isPending ? t('settings.clearing') : t('settings.clearCredentials')}
                  </Button>
                )}
              </div>
            </form>
          </>
        )}
      </SettingsGroup>

      <SettingsGroup title={t('settings.connectionTitle')}>
        <div className="settings__row">
          <p className={`settings__row-title reading__test reading__test--${testState}`} role="status">
            {configured || testState !== 'idle' ? testText[testState] : t('settings.notConfigured')}
          </p>
          <div className="settings__row-control">
            <Button
              variant="outline"
              size="sm"
              disabled={!configured || test.isPending}
              aria-busy={test.isPending || undefined}
              onClick={runTest}
            >
              {test.isPending
                ? t('settings.testing')
                : testState === 'idle'
                  ? t('settings.testConnection')
                  : t('settings.testAgain')}
            </Button>
          </div>
        </div>
      </SettingsGroup>

      <SettingsGroup title={t('settings.sectionWhatGetsSent')}>
        <SettingsRow title={t('settings.whatGetsSentTitle')} description={t('settings.whatGetsSentBody')} />
        <SettingsRow title={t('settings.readingReassuranceTitle')} description={t('settings.readingReassuranceBody')} />
        <SettingsRow title={t('settings.rememberMerchantsTitle')} description={t('settings.rememberMerchantsBody')} />
      </SettingsGroup>

      <Dialog open={confirmingClear} onOpenChange={setConfirmingClear}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{t('settings.clearCredentials')}</DialogTitle>
            <DialogDescription>{t('settings.confirmClear')}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => setConfirmingClear(false)}>
              {t('common.cancel')}
            </Button>
            <Button type="button" variant="destructive" onClick={runClear}>
              {t('settings.clearCredentials')}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}
