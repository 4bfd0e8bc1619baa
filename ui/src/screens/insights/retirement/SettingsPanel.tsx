import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { Badge, Button, Card, CardContent, CardHeader, CardTitle, Input, isRefused, Label, MoneyInput } from '../../../ui';
import { estimatedAutoTaxRatePercent, type ResolvedRetirement } from './engine';
import type { RetirementSettingsHooks } from './settingsHooks';

const AGE_MIN = 18;
const AGE_MAX = 100;

/** A whole number from `min` to `max`, or null. */
function wholeNumberIn(text: string, min: number, max: number): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,3}$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return n >= min && n <= max ? n : null;
}

interface FieldProps {
  id: string;
  label: string;
  badge?: ReactNode;
  error?: string | null;
  notes: (string | null | false | undefined)[];
  children: ReactNode;
}

function Field({ id, label, badge, error, notes, children }: FieldProps) {
  const shown = notes.filter((n): n is string => typeof n === 'string' && n !== '');
  return (
    <div className="retirement-field">
      <div className="retirement-field__label">
        <Label htmlFor={id}>{label}</Label>
        {badge}
      </div>
      {children}
      {error && (
        <p id={`${id}-error`} className="retirement-field__error" role="alert">
          {error}
        </p>
      )}
      {shown.map((note) => (
        <p key={note} className="retirement-field__note">
          {note}
        </p>
      ))}
    </div>
  );
}

/** Enter saves through the field's blur; Escape puts the stored value back. */
function keys(onEscape: () => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') event.currentTarget.blur();
    if (event.key === 'Escape') {
      event.preventDefault();
      onEscape();
    }
  };
}

/**
 * A money setting saved when the field is left changed; an emptied field is 0.
 * Refused text saves nothing: Enter keeps it in the field, leaving keeps it
 * with its reason, and Escape starts the field again from the stored value.
 */
function MoneySetting({
  id,
  label,
  cents,
  save,
  notes,
}: {
  id: string;
  label: string;
  cents: number;
  save: (cents: number, done: () => void) => void;
  notes: FieldProps['notes'];
}) {
  const [draft, setDraft] = useState<number | null>(null);
  // A new field, focused, in place of one whose typing Escape threw away.
  const [restarts, setRestarts] = useState(0);
  return (
    <Field id={id} label={label} notes={notes}>
      <MoneyInput
        key={restarts}
        id={id}
        autoFocus={restarts > 0}
        value={draft ?? cents}
        onChange={setDraft}
        onBlur={(event) => {
          if (isRefused(event.currentTarget)) return;
          if (draft === null || draft === cents) return setDraft(null);
          save(draft, () => setDraft(null));
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && isRefused(event.currentTarget)) return event.preventDefault();
          keys(() => {
            setDraft(null);
            setRestarts((n) => n + 1);
          })(event);
        }}
      />
    </Field>
  );
}

/** A whole-number setting: saved when left changed and in range; refused beside the field otherwise. */
function NumberSetting({
  id,
  label,
  value,
  placeholder,
  badge,
  notes,
  errorText,
  commit,
}: {
  id: string;
  label: string;
  value: number | null;
  placeholder?: string;
  badge?: ReactNode;
  notes: FieldProps['notes'];
  errorText: string;
  /** Answers false when the text is refused. */
  commit: (text: string, done: () => void) => boolean;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const stored = value === null ? '' : String(value);
  return (
    <Field id={id} label={label} badge={badge} error={error} notes={notes}>
      <Input
        id={id}
        inputMode="numeric"
        className="retirement-field__number"
        value={draft ?? stored}
        placeholder={placeholder}
        invalid={error !== null}
        aria-describedby={error ? `${id}-error` : undefined}
        onChange={(event) => {
          setDraft(event.target.value);
          setError(null);
        }}
        onBlur={() => {
          if (draft === null || draft.trim() === stored) {
            setDraft(null);
            return;
          }
          if (!commit(draft, () => setDraft(null))) setError(errorText);
        }}
        onKeyDown={keys(() => {
          setDraft(null);
          setError(null);
        })}
      />
    </Field>
  );
}

interface Props {
  resolved: ResolvedRetirement;
  hooks: RetirementSettingsHooks;
  avgMonthlyExpenseCents: number;
}

/** The five settings of the retirement figures, each saved when its field is left changed. */
export function SettingsPanel({ resolved, hooks, avgMonthlyExpenseCents }: Props) {
  const { t } = useTranslation();
  const { settings } = resolved;
  const estimate = Math.round(estimatedAutoTaxRatePercent(avgMonthlyExpenseCents * 12));
  const auto = settings.taxModel.kind === 'auto';
  const effectiveRate = settings.taxModel.kind === 'auto' ? estimate : settings.taxModel.ratePercent;
  const storedRate = settings.taxModel.kind === 'manual' && resolved.pensionTaxRateHasOverride ? settings.taxModel.ratePercent : null;

  // Every write: the save-failed notice on failure, and the field shows the stored value again.
  function run<V>(mutation: { mutate: (v: V, o: { onSuccess: () => void; onError: () => void }) => void }, value: V, done: () => void) {
    mutation.mutate(value, {
      onSuccess: done,
      onError: () => {
        notify.error(t('toast.saveFailed'));
        done();
      },
    });
  }
  const clearRate = (done: () => void) => run(hooks.taxRate.clear, undefined, done);

  return (
    <Card className="retirement-settings">
      <CardHeader>
        <CardTitle>{t('retirement.settingsTitle')}</CardTitle>
      </CardHeader>
      <CardContent className="retirement-settings__grid">
        <MoneySetting
          id="retirement-government-pension"
          label={t('retirement.governmentPensionLabel')}
          cents={settings.governmentPensionAnnualCents}
          save={(cents, done) => run(hooks.pension.save, cents, done)}
          notes={[
            settings.gateGovernmentPensionByAge && t('retirement.governmentPensionAgeGateNote'),
            resolved.governmentPensionIsUnsavedDefault && t('retirement.governmentPensionCaDefaultNote'),
            t('retirement.governmentPensionDisclaimer'),
          ]}
        />
        <MoneySetting
          id="retirement-employer-pension"
          label={t('retirement.employerPensionLabel')}
          cents={settings.employerPensionAnnualCents}
          save={(cents, done) => run(hooks.employerPension.save, cents, done)}
          notes={[t('retirement.employerPensionDisclaimer')]}
        />
        <NumberSetting
          id="retirement-employer-start-age"
          label={t('retirement.employerPensionStartAgeLabel')}
          value={settings.employerPensionStartAge}
          errorText={t('retirement.validation.age')}
          notes={[t('retirement.employerPensionStartAgeNote')]}
          commit={(text, done) => {
            const years = wholeNumberIn(text, AGE_MIN, AGE_MAX);
            if (years === null) return false;
            run(hooks.employerPensionStartAge.save, years, done);
            return true;
          }}
        />
        <NumberSetting
          id="retirement-tax-rate"
          label={t('retirement.pensionTaxRateLabel')}
          value={auto ? null : settings.taxModel.kind === 'manual' ? settings.taxModel.ratePercent : null}
          placeholder={auto ? String(estimate) : undefined}
          errorText={t('retirement.validation.taxRate')}
          badge={
            effectiveRate === 0 ? (
              <Badge>{t('retirement.pensionTaxRateZeroBadge')}</Badge>
            ) : auto ? (
              <Badge variant="brand">{t('retirement.pensionTaxRateAutoBadge')}</Badge>
            ) : null
          }
          notes={[
            effectiveRate === 0
              ? t('retirement.pensionTaxRateZeroNote')
              : auto
                ? t('retirement.pensionTaxRateAutoNote')
                : t('retirement.pensionTaxRateNote'),
          ]}
          commit={(text, done) => {
            if (text.trim() === '') {
              // Back to the estimate where there is one; otherwise the stored rate stays.
              if (resolved.autoEstimateAvailable && storedRate !== null) clearRate(done);
              else done();
              return true;
            }
            const percent = wholeNumberIn(text, 0, 100);
            if (percent === null) return false;
            run(hooks.taxRate.save, percent, done);
            return true;
          }}
        />
        {resolved.autoEstimateAvailable && storedRate !== null && (
          <div className="retirement-field retirement-field--action">
            <Button variant="outline" size="sm" onClick={() => clearRate(() => undefined)}>
              {t('retirement.pensionTaxRateUseEstimate', { rate: estimate })}
            </Button>
          </div>
        )}
        {resolved.ageFromProfile ? (
          <p className="retirement-field__note retirement-settings__age-note">
            {t('retirement.ageFromProfileNote', { age: resolved.currentAge })}
          </p>
        ) : (
          <NumberSetting
            id="retirement-age"
            label={t('retirement.ageLabel')}
            value={resolved.currentAge}
            errorText={t('retirement.validation.age')}
            notes={[t('retirement.ageManualNote')]}
            commit={(text, done) => {
              const years = wholeNumberIn(text, AGE_MIN, AGE_MAX);
              if (years === null) return false;
              run(hooks.ageOverride.save, years, done);
              return true;
            }}
          />
        )}
      </CardContent>
    </Card>
  );
}
