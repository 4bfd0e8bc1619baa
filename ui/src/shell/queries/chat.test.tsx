import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { queryKeys } from './keys';
import { afterSendFailure, SEND_FAILED_TEXT, useChatState, type ChatEntry } from './chat';
import { resetDatasetScope } from './invalidation';
import { answerCommands, calls, installEventBus, isInvalidated, providers, testClient } from './test-support';

vi.mock('../transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const card =
  '```action\n' +
  JSON.stringify({
    action: true,
    action_type: 'create_expense',
    display: { label: 'x' },
    params: { category_name: 'Groceries', amount_cents: 4250, merchant: 'Metro', date: '2026-12-15' },
  }) +
  '\n```';

function setup(table: Record<string, unknown>, initial?: number) {
  const bus = installEventBus();
  answerCommands(table);
  const qc = testClient();
  const hook = renderHook(() => useChatState('budget-helper', initial), { wrapper: providers(qc) });
  return { bus, qc, hook, chat: () => hook.result.current };
}

const contents = (m: ChatEntry[]) => m.map((x) => `${x.role}:${x.content}${x.actionHandled ? ' [handled]' : ''}`);

describe('the chat state', () => {
  it('streams an answer into the placeholder and keeps the new conversation', async () => {
    let answer!: (v: unknown) => void;
    const { bus, qc, chat } = setup({ send_chat_message: () => new Promise((r) => (answer = r)) });
    qc.setQueryData(queryKeys.chatConversations('budget-helper'), []);
    await waitFor(() => expect(bus.listeners('chat:response-chunk')).toBe(1));

    act(() => chat().send('How am I doing?'));
    expect(calls('send_chat_message')).toEqual([
      { message: 'How am I doing?', conversation_id: null, agent_id: 'budget-helper', attachment_path: null },
    ]);
    expect(chat().streaming).toBe(true);
    act(() => bus.emit('chat:response-chunk', { chunk: 'You are ', done: false }));
    act(() => bus.emit('chat:response-chunk', { chunk: 'on track.', done: false }));
    expect(contents(chat().messages)).toEqual(['user:How am I doing?', 'assistant:You are on track.']);
    // A second send while the answer streams is ignored.
    act(() => chat().send('again'));
    expect(calls('send_chat_message')).toHaveLength(1);

    await act(async () => answer({ conversation_id: 7, user_message_id: 1 }));
    expect(chat().conversationId).toBe(7);
    expect(isInvalidated(qc, queryKeys.chatConversations('budget-helper'))).toBe(true);
    expect(chat().streaming).toBe(true);
    act(() => bus.emit('chat:response-chunk', { chunk: '', done: true }));
    expect(chat().streaming).toBe(false);

    // Events of a turn this state did not start (the other chat view's) are not its own.
    act(() => bus.emit('chat:response-chunk', { chunk: 'stray', done: false }));
    act(() => bus.emit('chat:tool-executing', 'search_expenses'));
    expect(contents(chat().messages)).toEqual(['user:How am I doing?', 'assistant:You are on track.']);
  });

  it('replaces the text streamed before a tool runs with the searching state, then the follow-up', async () => {
    const { bus, chat } = setup({ send_chat_message: () => new Promise(() => {}) });
    await waitFor(() => expect(bus.listeners('chat:tool-executing')).toBe(1));
    act(() => chat().send('Where did it go?'));
    act(() => bus.emit('chat:response-chunk', { chunk: '```tool_call\n{}', done: false }));
    act(() => bus.emit('chat:response-chunk', { chunk: '', done: true }));
    expect(chat().streaming).toBe(false);
    act(() => bus.emit('chat:tool-executing', 'search_expenses'));
    expect(chat().streaming).toBe(true);
    expect(chat().messages.at(-1)?.content).toBe('tool-searching');
    act(() => bus.emit('chat:response-chunk', { chunk: 'Mostly food.', done: false }));
    expect(chat().messages.at(-1)?.content).toBe('Mostly food.');
  });

  it('loads a stored conversation with its answered cards marked, and reports one that does not exist', async () => {
    const rows = [
      { role: 'user', content: 'add it' },
      { role: 'assistant', content: card },
      { role: 'assistant', content: 'Done. $42.50 expense added for Metro.' },
    ];
    const { chat } = setup({ get_chat_messages: rows }, 7);
    expect(chat().loading).toBe(true);
    await waitFor(() => expect(chat().loading).toBe(false));
    expect(contents(chat().messages)).toEqual(['user:add it', `assistant:${card} [handled]`, 'assistant:Done. $42.50 expense added for Metro.']);

    cleanup();
    const missing = setup(
      {
        get_chat_messages: () => {
          throw { type: 'validation', message: 'Conversation not found', field: 'conversation_id' };
        },
      },
      99,
    );
    await waitFor(() => expect(missing.chat().error).toEqual({ kind: 'validation' }));
    expect(missing.chat().messages).toEqual([]);
  });

  it('confirms once, marks the card handled, adds the outcome and refreshes the expense figures', async () => {
    let finish!: (v: unknown) => void;
    const { qc, chat } = setup({ get_chat_messages: [{ role: 'assistant', content: card }], execute_chat_action: () => new Promise((r) => (finish = r)) }, 7);
    await waitFor(() => expect(chat().loading).toBe(false));
    qc.setQueryData(queryKeys.expenses(), []);
    qc.setQueryData(queryKeys.assets(), []);
    const proposal = JSON.parse(card.slice('```action'.length, -3));

    let first!: Promise<void>;
    act(() => {
      first = chat().confirm(0, proposal);
      void chat().confirm(0, proposal);
    });
    expect(calls('execute_chat_action')).toEqual([{ conversation_id: 7, action_type: 'create_expense', params: proposal.params }]);
    expect(chat().confirming.has(0)).toBe(true);
    await act(async () => {
      finish({ success: true, message: 'Done. $42.50 expense added for Metro.' });
      await first;
    });
    expect(contents(chat().messages)).toEqual([`assistant:${card} [handled]`, 'assistant:Done. $42.50 expense added for Metro.']);
    expect(chat().confirming.size).toBe(0);
    expect(isInvalidated(qc, queryKeys.expenses())).toBe(true);
    expect(isInvalidated(qc, queryKeys.assets())).toBe(false);
  });

  it('keeps a card usable after a failed confirm, and marks it handled at once on cancel even if that fails', async () => {
    const { chat } = setup(
      {
        get_chat_messages: [{ role: 'assistant', content: card }],
        execute_chat_action: () => {
          throw { type: 'validation', message: 'No active budget category named "Groceries"', field: 'category_name' };
        },
        record_chat_action_cancelled: () => {
          throw 'Command record_chat_action_cancelled not allowed by ACL';
        },
      },
      7,
    );
    await waitFor(() => expect(chat().loading).toBe(false));
    const proposal = JSON.parse(card.slice('```action'.length, -3));
    await act(() => chat().confirm(0, proposal));
    expect(contents(chat().messages)).toEqual([`assistant:${card}`, 'assistant:Error: No active budget category named "Groceries"']);
    await act(() => chat().cancel(0, proposal));
    expect(contents(chat().messages).slice(1)).toEqual([
      'assistant:Error: No active budget category named "Groceries"',
      'assistant:Action cancelled.',
      'assistant:Error: Action failed',
    ]);
    expect(chat().messages[0]!.actionHandled).toBe(true);
  });

  it('starts over when the dataset scope is reset, dropping the answer of the old turn', async () => {
    let answer!: (v: unknown) => void;
    const { qc, chat } = setup({ get_chat_messages: [{ role: 'user', content: 'hi' }], send_chat_message: () => new Promise((r) => (answer = r)) }, 7);
    await waitFor(() => expect(chat().messages).toHaveLength(1));
    act(() => chat().send('more'));
    act(() => resetDatasetScope(qc));
    expect(chat().messages).toEqual([]);
    expect(chat().streaming).toBe(false);
    expect(chat().conversationId).toBeNull();
    await act(async () => answer({ conversation_id: 7, user_message_id: 2 }));
    expect(chat().conversationId).toBeNull();
  });
});

describe('a failed send', () => {
  const sent: ChatEntry[] = [
    { role: 'user', content: 'q' },
    { role: 'assistant', content: '' },
  ];
  const partial: ChatEntry[] = [
    { role: 'user', content: 'q' },
    { role: 'assistant', content: 'You spent' },
  ];
  const searching: ChatEntry[] = [
    { role: 'user', content: 'q' },
    { role: 'assistant', content: 'tool-searching' },
  ];
  const text = (m: ChatEntry[]) => m.map((x) => x.content);

  it.each([
    ['not configured', sent, { type: 'not_configured', message: 'AI provider not configured' }, ['q'], { kind: 'not_configured' }],
    ['refused attachment', sent, { type: 'validation', message: 'x', field: 'attachment_too_large' }, [], { kind: 'attachment', key: 'chat.attachmentTooLarge' }],
    ['hosted failure', sent, { type: 'hosted_ai', code: 'quota_exhausted', message: 'x', recoverable: true }, ['q'], { kind: 'hosted_ai', code: 'quota_exhausted' }],
    ['hosted failure after partial text', partial, { type: 'hosted_ai', code: 'hosted_unavailable', message: 'x' }, ['q', 'You spent'], { kind: 'hosted_ai', code: 'hosted_unavailable' }],
    ['anything else', sent, { type: 'ai_service', message: 'The AI provider could not be reached.' }, ['q', SEND_FAILED_TEXT], null],
    ['anything else after partial text', partial, { type: 'ai_service', message: 'The AI response stream was interrupted.' }, ['q', 'You spent', SEND_FAILED_TEXT], null],
    ['anything else while a tool ran', searching, 'Command send_chat_message not found', ['q', SEND_FAILED_TEXT], null],
  ] as const)('%s', (_, before, raw, after, error) => {
    const result = afterSendFailure([...before], raw);
    expect(text(result.messages)).toEqual(after);
    expect(result.error).toEqual(error);
  });
});
