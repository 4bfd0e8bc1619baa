import type { ReactNode } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { describeAiFailure } from '../shell/errors';
import { maskDigits, useValuesHidden } from '../theme/valuesHidden';
import type { InsightTone } from '../types';
import { Alert, AlertDescription, AlertTitle, Badge, Button, Card, CardContent, Skeleton, type BadgeVariant } from '../ui';
import './written-answer.css';

/** The badge look of each tone; anything else the model sent reads as calm. */
const TONE_VARIANT: Record<InsightTone, BadgeVariant> = { positive: 'good', caution: 'caution', calm: 'neutral' };

export function toneVariant(tone: string): BadgeVariant {
  return (TONE_VARIANT as Record<string, BadgeVariant>)[tone] ?? 'neutral';
}

/**
 * Text the AI wrote: shown as plain text, never as markup, with its digits
 * hidden while amounts are.
 */
export function WrittenAnswer({
  headline,
  body,
  badge,
  tone,
  headingLevel = 2,
}: {
  headline: string;
  body: string;
  badge: string;
  tone: string;
  headingLevel?: 2 | 3;
}) {
  const { hidden } = useValuesHidden();
  const shown = (text: string) => (hidden ? maskDigits(text) : text);
  const Heading = headingLevel === 2 ? 'h2' : 'h3';
  return (
    <Card size="sm" className="written-answer" data-tone={tone}>
      <CardContent className="written-answer__content">
        <div className="written-answer__head">
          <Heading className="written-answer__headline">{shown(headline)}</Heading>
          <Badge variant={toneVariant(tone)}>{badge}</Badge>
        </div>
        <p className="written-answer__body">{shown(body)}</p>
      </CardContent>
    </Card>
  );
}

/** While the AI writes: what it is doing, above three placeholder rows. */
export function WrittenAnswerPending({ text }: { text: string }) {
  return (
    <Card size="sm" className="written-answer" aria-busy="true">
      <CardContent className="written-answer__content">
        <p className="written-answer__status" role="status">
          {text}
        </p>
        <Skeleton rows={3} />
      </CardContent>
    </Card>
  );
}

/** A failed request: the hosted service's reason or the screen's own, and a retry when one can help. */
export function WrittenAnswerFailed({
  error,
  fallbackKey,
  retryKey,
  onRetry,
  children,
}: {
  error: unknown;
  fallbackKey: string;
  retryKey: string;
  onRetry: () => void;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  const failure = describeAiFailure(error, fallbackKey, t);
  return (
    <Alert variant="caution" className="written-answer__note">
      <AlertTitle>{failure.title}</AlertTitle>
      {children && <AlertDescription>{children}</AlertDescription>}
      {failure.retry && (
        <div className="written-answer__actions">
          <Button size="sm" variant="outline" onClick={onRetry}>
            {t(retryKey)}
          </Button>
        </div>
      )}
    </Alert>
  );
}

/** No provider yet: the way to the settings where one is set up. */
export function WrittenAnswerNotConfigured({ text, children }: { text: string; children?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <Alert variant="info" className="written-answer__note">
      <AlertTitle>{text}</AlertTitle>
      {children && <AlertDescription>{children}</AlertDescription>}
      <div className="written-answer__actions">
        <Button size="sm" variant="outline" asChild>
          <Link to="/settings/ai-provider" search={{ section: 'reading' }}>
            {t('settings.openSettings')}
          </Link>
        </Button>
      </div>
    </Alert>
  );
}
