// The actions the assistant proposes inside its answers: the one block the interface reads, its
// checks, the rows the confirmation card shows, and which cards are already answered.

export const ACTION_TYPES = [
  'create_expense',
  'create_budget_category',
  'batch_actions',
  'update_balance',
  'create_account',
  'update_asset_value',
] as const;

export type ActionType = (typeof ACTION_TYPES)[number];

/** The parsed block of an accepted proposal, handed as it is to confirm and cancel. */
export interface Proposal {
  action: true;
  action_type: ActionType;
  display: unknown;
  params: unknown;
  [key: string]: unknown;
}

type Json = Record<string, unknown>;

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);
const isActionType = (v: unknown): v is ActionType => typeof v === 'string' && (ACTION_TYPES as readonly string[]).includes(v);
/** Present, and not null, false, 0 or an empty text. */
const isPresent = (v: unknown) => v !== undefined && v !== null && v !== false && v !== 0 && v !== '';
const isFilledText = (v: unknown) => typeof v === 'string' && v.trim() !== '';

function paramsPass(type: ActionType, params: unknown): boolean {
  switch (type) {
    case 'create_budget_category': {
      if (!isObject(params)) return false;
      const target = params.target_cents;
      const targetOk = target === undefined || target === null || (Number.isInteger(target) && (target as number) > 0);
      return isFilledText(params.category_name) && isFilledText(params.group_name) && targetOk;
    }
    case 'batch_actions': {
      if (!isObject(params)) return false;
      const actions = params.actions;
      if (!Array.isArray(actions) || actions.length === 0) return false;
      return actions.every(
        (item) =>
          isObject(item) &&
          isActionType(item.action_type) &&
          item.action_type !== 'batch_actions' &&
          typeof item.params === 'object' &&
          item.params !== null &&
          paramsPass(item.action_type, item.params),
      );
    }
    default:
      return true;
  }
}

const OPEN = '```action';
const FENCE = '```';

/** The proposal of the first action block of an answer, or null when that block is none. */
export function parseProposal(text: string): Proposal | null {
  const start = text.indexOf(OPEN);
  if (start < 0) return null;
  const bodyStart = start + OPEN.length;
  const end = text.indexOf(FENCE, bodyStart);
  if (end < 0) return null;
  let value: unknown;
  try {
    value = JSON.parse(text.slice(bodyStart, end).trim());
  } catch {
    return null;
  }
  if (!isObject(value)) return null;
  if (value.action !== true || !isActionType(value.action_type)) return null;
  if (!isPresent(value.display) || !isPresent(value.params)) return null;
  if (!paramsPass(value.action_type, value.params)) return null;
  return value as Proposal;
}

/** A complete tool-call block: the answer is waiting for a tool. */
export function hasToolCall(text: string): boolean {
  return /```tool_call[\s\S]*?```/.test(text);
}

/** The content the chat state gives an answer while the backend runs a tool. */
export const TOOL_SEARCHING = 'tool-searching';

/** The model's own title for the card, if it wrote one. */
export function proposalCaption(proposal: Proposal): string | null {
  const display = proposal.display;
  if (!isObject(display)) return null;
  return isFilledText(display.label) ? (display.label as string).trim() : null;
}

// ---------------------------------------------------------------------------
// The card's rows, built from the parameters the backend will act on (never from the model's
// own description of them).

export type RowValue =
  | { kind: 'money'; cents: number }
  | { kind: 'text'; text: string }
  | { kind: 'date'; date: string }
  | { kind: 'account'; id: number }
  | { kind: 'asset'; id: number }
  | { kind: 'accountType'; type: string }
  | { kind: 'missing' };

export interface CardRow {
  labelKey: string;
  value: RowValue;
}

export interface CardSection {
  type: ActionType;
  rows: CardRow[];
}

function text(params: Json, key: string): RowValue {
  const v = params[key];
  return typeof v === 'string' && v.trim() !== '' ? { kind: 'text', text: v.trim() } : { kind: 'missing' };
}

function cents(params: Json, key: string): RowValue {
  const v = params[key];
  return typeof v === 'number' && Number.isSafeInteger(v) ? { kind: 'money', cents: v } : { kind: 'missing' };
}

function id(params: Json, key: string, kind: 'account' | 'asset'): RowValue {
  const v = params[key];
  return typeof v === 'number' && Number.isSafeInteger(v) ? { kind, id: v } : { kind: 'missing' };
}

function date(params: Json, key: string): RowValue {
  const v = params[key];
  return typeof v === 'string' && v.trim() !== '' ? { kind: 'date', date: v.trim() } : { kind: 'missing' };
}

function rowsOf(type: ActionType, raw: unknown): CardRow[] {
  const p = isObject(raw) ? raw : {};
  switch (type) {
    case 'create_expense':
      return [
        { labelKey: 'common.amount', value: cents(p, 'amount_cents') },
        { labelKey: 'expenses.merchant', value: text(p, 'merchant') },
        { labelKey: 'common.category', value: text(p, 'category_name') },
        { labelKey: 'common.date', value: date(p, 'date') },
      ];
    case 'create_budget_category': {
      const rows: CardRow[] = [
        { labelKey: 'common.category', value: text(p, 'category_name') },
        { labelKey: 'chat.card.group', value: text(p, 'group_name') },
      ];
      if (p.target_cents !== undefined && p.target_cents !== null)
        rows.push({ labelKey: 'chat.card.target', value: cents(p, 'target_cents') });
      return rows;
    }
    case 'update_balance':
      return [
        { labelKey: 'expenses.account', value: id(p, 'account_id', 'account') },
        { labelKey: 'accounts.colBalance', value: cents(p, 'balance_cents') },
      ];
    case 'create_account': {
      const accountType = typeof p.account_type === 'string' && p.account_type !== '' ? p.account_type : 'chequing';
      const currency = typeof p.currency === 'string' && p.currency !== '' ? p.currency : 'CAD';
      return [
        { labelKey: 'common.name', value: text(p, 'name') },
        { labelKey: 'accounts.institution', value: text(p, 'institution') },
        { labelKey: 'common.type', value: { kind: 'accountType', type: accountType } },
        { labelKey: 'common.currency', value: { kind: 'text', text: currency } },
      ];
    }
    case 'update_asset_value':
      return [
        { labelKey: 'assets.colAsset', value: id(p, 'asset_id', 'asset') },
        { labelKey: 'assets.colValue', value: cents(p, 'value_cents') },
      ];
    case 'batch_actions':
      return [];
  }
}

/** One section per change: a batch gives one per item, in order. */
export function cardSections(proposal: Proposal): CardSection[] {
  if (proposal.action_type !== 'batch_actions') {
    return [{ type: proposal.action_type, rows: rowsOf(proposal.action_type, proposal.params) }];
  }
  const actions = (proposal.params as Json).actions as Json[];
  return actions.map((item) => ({ type: item.action_type as ActionType, rows: rowsOf(item.action_type as ActionType, item.params) }));
}

// ---------------------------------------------------------------------------
// Answered cards of a stored conversation

/** The note the backend stores after an action that failed; the card stays usable after it. */
export const ACTION_FAILED_NOTE =
  'That action did not complete and nothing was changed. Ask the user for the missing or unclear detail, then ' +
  'propose a corrected action \u2014 do not repeat the same card.';

export interface HandledMessage {
  role: 'user' | 'assistant';
  content: string;
  actionHandled?: boolean;
}

/**
 * Marks the proposals that were answered before: a proposal followed, before the user's next
 * message, by an assistant note other than the failure note (the outcome of a confirmation or
 * the cancellation note).
 */
export function markAnsweredProposals<M extends HandledMessage>(messages: M[]): M[] {
  return messages.map((message, i) => {
    if (message.role !== 'assistant' || parseProposal(message.content) === null) return message;
    for (let j = i + 1; j < messages.length && messages[j]!.role === 'assistant'; j++) {
      if (messages[j]!.content !== ACTION_FAILED_NOTE) return { ...message, actionHandled: true };
    }
    return message;
  });
}
