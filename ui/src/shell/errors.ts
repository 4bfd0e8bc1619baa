// Turns whatever a failed command rejected with (the backend's error object, or
// a plain string from the shell) into one shape that screens read, and maps the
// hosted AI codes and file-validation field codes to dictionary keys. Every
// function here accepts any value and never throws.

import { t as translate } from '../i18n';

export type ErrorType =
  | 'validation'
  | 'database'
  | 'ai_service'
  | 'auth'
  | 'hosted_ai'
  | 'file'
  | 'not_configured'
  | 'invalid_credentials'
  | 'unavailable'
  // A command that ended by an unexpected exception in the backend.
  | 'internal';

export const HOSTED_AI_CODES = [
  'validation',
  'unauthorized',
  'reauthentication_required',
  'payload_too_large',
  'quota_exhausted',
  'hosted_unavailable',
  'unsupported_encoding',
] as const;

export type HostedAiCode = (typeof HOSTED_AI_CODES)[number];

export interface HostedAiError {
  type: 'hosted_ai';
  code: HostedAiCode;
  message: string;
  recoverable: boolean;
}

export interface PlainError {
  /** The error variant's name, or absent; kept as sent even when unknown. */
  type?: string;
  message?: string;
}

export type NormalisedError = HostedAiError | PlainError;

interface HostedCodeInfo {
  key: string;
  retryable: boolean;
  needsSignIn: boolean;
}

// Maps rather than object literals: a code such as "toString" must never find
// an inherited entry.
const HOSTED: ReadonlyMap<HostedAiCode, HostedCodeInfo> = new Map<HostedAiCode, HostedCodeInfo>([
  ['validation', { key: 'hostedAi.validation', retryable: false, needsSignIn: false }],
  ['unauthorized', { key: 'hostedAi.unauthorized', retryable: true, needsSignIn: true }],
  ['reauthentication_required', { key: 'hostedAi.reauthenticationRequired', retryable: false, needsSignIn: true }],
  ['payload_too_large', { key: 'hostedAi.payloadTooLarge', retryable: false, needsSignIn: false }],
  ['quota_exhausted', { key: 'hostedAi.quotaExhausted', retryable: true, needsSignIn: false }],
  ['hosted_unavailable', { key: 'hostedAi.unavailable', retryable: true, needsSignIn: false }],
  ['unsupported_encoding', { key: 'hostedAi.unsupportedEncoding', retryable: false, needsSignIn: false }],
]);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

// Reading a property can run a getter (an Error subclass, a proxy); one that
// throws must not make the normaliser throw.
function read(value: Record<string, unknown>, name: string): unknown {
  try {
    return value[name];
  } catch {
    return undefined;
  }
}

function readString(value: Record<string, unknown>, name: string): string | undefined {
  const field = read(value, name);
  return typeof field === 'string' ? field : undefined;
}

function isHostedAiCode(value: unknown): value is HostedAiCode {
  return typeof value === 'string' && HOSTED.has(value as HostedAiCode);
}

function info(code: HostedAiCode): HostedCodeInfo {
  // Total even for a value that slipped past the type: the unavailable advice.
  return HOSTED.get(code) ?? HOSTED.get('hosted_unavailable')!;
}

export function normaliseError(raw: unknown): NormalisedError {
  if (!isObject(raw)) {
    return typeof raw === 'string' ? { type: undefined, message: raw } : { type: undefined, message: undefined };
  }
  const type = readString(raw, 'type');
  const message = readString(raw, 'message');
  if (type === 'hosted_ai') {
    const code = read(raw, 'code');
    return {
      type: 'hosted_ai',
      // An unknown code still gets one of the known messages and its advice.
      code: isHostedAiCode(code) ? code : 'hosted_unavailable',
      message: message ?? '',
      recoverable: read(raw, 'recoverable') !== false,
    };
  }
  return { type, message };
}

/** The backend's refusal when no file dialog can open (the browser shell has none). */
export const NO_FILE_DIALOG_MESSAGE = 'File choosing is available in the desktop window.';

/** The dictionary key saying so when `raw` is that refusal, else undefined. */
export function noFileDialogKey(raw: unknown): string | undefined {
  const error = normaliseError(raw);
  return error.type === 'unavailable' && error.message === NO_FILE_DIALOG_MESSAGE ? 'common.noFileDialog' : undefined;
}

export function isHostedAiError(error: NormalisedError): error is HostedAiError {
  return error.type === 'hosted_ai';
}

export function hostedAiMessageKey(code: HostedAiCode): string {
  return info(code).key;
}

export function isHostedAiRetryable(code: HostedAiCode): boolean {
  return info(code).retryable;
}

export function hostedAiNeedsSignIn(code: HostedAiCode): boolean {
  return info(code).needsSignIn;
}

// ---------------------------------------------------------------------------
// Validation field codes of picked files

const CHAT_ATTACHMENT_KEYS: ReadonlyMap<string, string> = new Map([
  ['attachment_unsupported_type', 'chat.attachmentUnsupportedType'],
  ['attachment_empty', 'chat.attachmentEmpty'],
  ['attachment_too_large', 'chat.attachmentTooLarge'],
  ['attachment_unreadable', 'chat.attachmentUnreadable'],
]);

const PROJECT_IMAGE_KEYS: ReadonlyMap<string, string> = new Map([
  ['project_image_unsupported_type', 'projects.image.unsupportedType'],
  ['project_image_empty', 'projects.image.empty'],
  ['project_image_too_large', 'projects.image.tooLarge'],
  ['project_image_unreadable', 'projects.image.unreadable'],
  ['project_image_content_mismatch', 'projects.image.contentMismatch'],
  ['project_image_dimensions', 'projects.image.dimensions'],
  ['project_id', 'projects.image.projectUnavailable'],
]);

const AVATAR_KEYS: ReadonlyMap<string, string> = new Map([
  ['project_image_unsupported_type', 'profile.avatar.unsupportedType'],
  ['project_image_empty', 'profile.avatar.empty'],
  ['project_image_too_large', 'profile.avatar.tooLarge'],
  ['project_image_unreadable', 'profile.avatar.unreadable'],
  ['project_image_content_mismatch', 'profile.avatar.contentMismatch'],
  ['project_image_dimensions', 'profile.avatar.dimensions'],
  ['user_avatar_unprocessable', 'profile.avatar.unprocessable'],
]);

/** Keys the callers show when a refusal has no field message of its family. */
export const CHAT_ATTACHMENT_FALLBACK_KEY = 'chat.attachmentUnreadable';
export const PROJECT_IMAGE_FALLBACK_KEY = 'projects.image.saveFailed';
export const AVATAR_FALLBACK_KEY = 'profile.avatar.saveFailed';

function fieldKey(map: ReadonlyMap<string, string>, raw: unknown): string | undefined {
  if (!isObject(raw) || readString(raw, 'type') !== 'validation') return undefined;
  const field = readString(raw, 'field');
  return field === undefined ? undefined : map.get(field);
}

export function chatAttachmentMessageKey(raw: unknown): string | undefined {
  return fieldKey(CHAT_ATTACHMENT_KEYS, raw);
}

export function projectImageMessageKey(raw: unknown): string | undefined {
  return fieldKey(PROJECT_IMAGE_KEYS, raw);
}

export function avatarMessageKey(raw: unknown): string | undefined {
  return fieldKey(AVATAR_KEYS, raw);
}

// ---------------------------------------------------------------------------

export interface AiFailure {
  title: string;
  retry: boolean;
}

/**
 * What a screen showing AI-written text says when the request failed: the
 * hosted code's message and advice, or the screen's own fallback with a retry.
 */
export function describeAiFailure(
  raw: unknown,
  fallbackKey: string,
  t: (key: string) => string = translate,
): AiFailure {
  const error = normaliseError(raw);
  if (isHostedAiError(error)) {
    return { title: t(hostedAiMessageKey(error.code)), retry: isHostedAiRetryable(error.code) };
  }
  return { title: t(fallbackKey), retry: true };
}
