import { describe, expect, it } from 'vitest';
import { createI18n } from '../i18n';
import {
  HOSTED_AI_CODES,
  avatarMessageKey,
  chatAttachmentMessageKey,
  describeAiFailure,
  hostedAiMessageKey,
  hostedAiNeedsSignIn,
  isHostedAiError,
  isHostedAiRetryable,
  NO_FILE_DIALOG_MESSAGE,
  noFileDialogKey,
  normaliseError,
  projectImageMessageKey,
} from './errors';

describe('normaliseError', () => {
  it.each([
    ['a plain string', 'Command x not found', { type: undefined, message: 'Command x not found' }],
    ['null', null, { type: undefined, message: undefined }],
    ['undefined', undefined, { type: undefined, message: undefined }],
    ['a number', 42, { type: undefined, message: undefined }],
    ['an array', ['validation', 'oops'], { type: undefined, message: undefined }],
    ['an empty object', {}, { type: undefined, message: undefined }],
    ['a mistyped object', { type: 7, message: ['a'] }, { type: undefined, message: undefined }],
    [
      'a validation error, dropping its field',
      { type: 'validation', message: 'Name is required', field: 'name' },
      { type: 'validation', message: 'Name is required' },
    ],
    ['not_configured', { type: 'not_configured', message: 'AI provider not configured' }, { type: 'not_configured', message: 'AI provider not configured' }],
    [
      'an auth error, dropping its extras',
      { type: 'auth', message: 'expired', recoverable: true, setup_url: 'https://example.com' },
      { type: 'auth', message: 'expired' },
    ],
    ['an unknown variant, kept as sent', { type: 'mystery', message: 'm' }, { type: 'mystery', message: 'm' }],
    ['an Error', new Error('boom'), { type: undefined, message: 'boom' }],
  ])('%s', (_name, raw, expected) => {
    expect(normaliseError(raw)).toStrictEqual(expected);
  });

  it.each([
    [
      'a known code',
      { type: 'hosted_ai', code: 'quota_exhausted', message: 'Out of requests', recoverable: false },
      { type: 'hosted_ai', code: 'quota_exhausted', message: 'Out of requests', recoverable: false },
    ],
    [
      'an unknown code, shown as unavailable',
      { type: 'hosted_ai', code: 'teapot', message: 'Short and stout' },
      { type: 'hosted_ai', code: 'hosted_unavailable', message: 'Short and stout', recoverable: true },
    ],
    [
      'a code named after an inherited property',
      { type: 'hosted_ai', code: 'toString', message: 'x' },
      { type: 'hosted_ai', code: 'hosted_unavailable', message: 'x', recoverable: true },
    ],
    [
      'no message and no recoverable',
      { type: 'hosted_ai', code: 'validation' },
      { type: 'hosted_ai', code: 'validation', message: '', recoverable: true },
    ],
    [
      'recoverable as the text "false"',
      { type: 'hosted_ai', code: 'validation', recoverable: 'false' },
      { type: 'hosted_ai', code: 'validation', message: '', recoverable: true },
    ],
    [
      'recoverable null',
      { type: 'hosted_ai', code: 'unauthorized', recoverable: null, field: 'f', setup_url: 'u' },
      { type: 'hosted_ai', code: 'unauthorized', message: '', recoverable: true },
    ],
    [
      'a code that is not text',
      { type: 'hosted_ai', code: 3, message: 'm', recoverable: false },
      { type: 'hosted_ai', code: 'hosted_unavailable', message: 'm', recoverable: false },
    ],
  ])('hosted AI: %s', (_name, raw, expected) => {
    expect(normaliseError(raw)).toStrictEqual(expected);
  });

  it('survives a getter that throws', () => {
    const raw = {
      get type(): string {
        throw new Error('nope');
      },
      message: 'still here',
    };
    expect(normaliseError(raw)).toStrictEqual({ type: undefined, message: 'still here' });
  });

  it('tells hosted AI errors apart', () => {
    expect(isHostedAiError(normaliseError({ type: 'hosted_ai' }))).toBe(true);
    expect(isHostedAiError(normaliseError({ type: 'ai_service', message: 'x' }))).toBe(false);
    expect(isHostedAiError(normaliseError('hosted_ai'))).toBe(false);
  });
});

describe('hosted AI codes', () => {
  it.each([
    ['validation', 'hostedAi.validation', false, false],
    ['unauthorized', 'hostedAi.unauthorized', true, true],
    ['reauthentication_required', 'hostedAi.reauthenticationRequired', false, true],
    ['payload_too_large', 'hostedAi.payloadTooLarge', false, false],
    ['quota_exhausted', 'hostedAi.quotaExhausted', true, false],
    ['hosted_unavailable', 'hostedAi.unavailable', true, false],
    ['unsupported_encoding', 'hostedAi.unsupportedEncoding', false, false],
  ] as const)('%s', (code, key, retryable, signIn) => {
    expect(hostedAiMessageKey(code)).toBe(key);
    expect(isHostedAiRetryable(code)).toBe(retryable);
    expect(hostedAiNeedsSignIn(code)).toBe(signIn);
  });

  it('covers every code, each with a text in both languages', () => {
    expect(HOSTED_AI_CODES).toHaveLength(7);
    for (const lang of ['en', 'fr']) {
      const i18n = createI18n(lang);
      for (const code of HOSTED_AI_CODES) {
        const key = hostedAiMessageKey(code);
        expect(i18n.t(key), `${lang} ${key}`).not.toBe(key);
      }
    }
  });
});

describe('field maps', () => {
  const validation = (field: unknown) => ({ type: 'validation', message: 'x', field });

  it.each([
    // raw value, chat attachment, project image, profile picture
    [validation('attachment_too_large'), 'chat.attachmentTooLarge', undefined, undefined],
    [validation('attachment_unsupported_type'), 'chat.attachmentUnsupportedType', undefined, undefined],
    [validation('project_image_too_large'), undefined, 'projects.image.tooLarge', 'profile.avatar.tooLarge'],
    [validation('project_image_dimensions'), undefined, 'projects.image.dimensions', 'profile.avatar.dimensions'],
    [validation('project_id'), undefined, 'projects.image.projectUnavailable', undefined],
    [validation('user_avatar_unprocessable'), undefined, undefined, 'profile.avatar.unprocessable'],
    // Names every object inherits are not entries.
    [validation('toString'), undefined, undefined, undefined],
    [validation('__proto__'), undefined, undefined, undefined],
    [validation('constructor'), undefined, undefined, undefined],
    [validation(undefined), undefined, undefined, undefined],
    [validation(12), undefined, undefined, undefined],
    // Only validation errors are mapped.
    [{ type: 'file', message: 'x', field: 'attachment_too_large' }, undefined, undefined, undefined],
    [{ field: 'attachment_too_large' }, undefined, undefined, undefined],
    ['attachment_too_large', undefined, undefined, undefined],
    [null, undefined, undefined, undefined],
  ])('%j', (raw, chat, project, avatar) => {
    expect(chatAttachmentMessageKey(raw)).toBe(chat);
    expect(projectImageMessageKey(raw)).toBe(project);
    expect(avatarMessageKey(raw)).toBe(avatar);
  });
});

describe('noFileDialogKey', () => {
  it.each([
    [{ type: 'unavailable', message: NO_FILE_DIALOG_MESSAGE }, 'common.noFileDialog'],
    // The AI service's own unavailability, another type with the same text, a plain string.
    [{ type: 'unavailable', message: 'AI service unreachable' }, undefined],
    [{ type: 'file', message: NO_FILE_DIALOG_MESSAGE }, undefined],
    [NO_FILE_DIALOG_MESSAGE, undefined],
    [null, undefined],
  ])('%j', (raw, key) => {
    expect(noFileDialogKey(raw)).toBe(key);
  });
});

describe('describeAiFailure', () => {
  const en = createI18n('en');
  const fr = createI18n('fr');
  const t = (key: string) => en.t(key);

  it('uses the hosted code and its advice', () => {
    expect(describeAiFailure({ type: 'hosted_ai', code: 'quota_exhausted' }, 'projects.adviceError', t)).toEqual({
      title: "You've used all of this month's Tavio Cloud AI requests.",
      retry: true,
    });
    expect(describeAiFailure({ type: 'hosted_ai', code: 'payload_too_large' }, 'projects.adviceError', t).retry).toBe(false);
  });

  it('shows an unknown hosted code as unavailable, with a retry', () => {
    expect(describeAiFailure({ type: 'hosted_ai', code: 'new_thing' }, 'projects.adviceError', (k) => fr.t(k))).toEqual({
      title: "L’IA Tavio Cloud n’est pas disponible pour le moment. Veuillez réessayer sous peu.",
      retry: true,
    });
  });

  it.each([null, 'Command x not found', { type: 'ai_service', message: 'bad JSON' }, { type: 'not_configured' }])(
    'falls back to the screen’s own text for %j',
    (raw) => {
      expect(describeAiFailure(raw, 'spendingTrends.insightError', t)).toEqual({
        title: "AI trend summary isn't available right now.",
        retry: true,
      });
    },
  );
});
