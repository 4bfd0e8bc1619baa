// The chat state behind the chat page's conversation view and the quick chat: a stored
// conversation loaded, messages sent and their answers followed as they stream, and the
// confirmation or cancellation of an action the assistant proposed.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { invoke } from '../client';
import { chatAttachmentMessageKey, isHostedAiError, noFileDialogKey, normaliseError, type HostedAiCode } from '../errors';
import { openFileDialog } from '../addons';
import { TOOL_SEARCHING, markAnsweredProposals, type Proposal } from '../../chat/proposal';
import { DEFAULT_AGENT_ID, chatMessageArgs } from './ai';
import { useBackendEvents } from './events';
import { onDatasetScopeReset, refreshAfterChatAction, refreshAfterNewConversation } from './invalidation';

export interface ChatEntry {
  role: 'user' | 'assistant';
  content: string;
  /** Set once the proposal of this message has been confirmed or cancelled. */
  actionHandled?: boolean;
}

export type ChatError =
  | { kind: 'not_configured' }
  | { kind: 'attachment'; key: string }
  | { kind: 'hosted_ai'; code: HostedAiCode }
  | { kind: 'validation' };

export interface ChatState {
  messages: ChatEntry[];
  streaming: boolean;
  loading: boolean;
  error: ChatError | null;
  /** The conversation the state sends into; null until the first answer of a new chat. */
  conversationId: number | null;
  /** Messages whose confirmation is under way. */
  confirming: ReadonlySet<number>;
  setError(error: ChatError | null): void;
  send(text: string, attachmentPath?: string | null): void;
  confirm(index: number, proposal: Proposal): Promise<void>;
  cancel(index: number, proposal: Proposal): Promise<void>;
}

/** What a failed send that no notice explains leaves in the answer's place. */
export const SEND_FAILED_TEXT = "Sorry, I couldn't process your request. Please try again.";
export const ACTION_CANCELLED_TEXT = 'Action cancelled.';

/** The line a failed confirm or cancel adds: the rejection's own message, as received. */
export function actionErrorLine(raw: unknown): string {
  const message =
    typeof raw === 'object' && raw !== null && typeof (raw as { message?: unknown }).message === 'string'
      ? (raw as { message: string }).message
      : '';
  return `Error: ${message !== '' ? message : 'Action failed'}`;
}

const isPlaceholder = (m: ChatEntry | undefined) =>
  m !== undefined && m.role === 'assistant' && (m.content === '' || m.content === TOOL_SEARCHING);

/** The messages after a failed send, and the notice it gives (Part of the chat state's contract). */
export function afterSendFailure(messages: ChatEntry[], raw: unknown): { messages: ChatEntry[]; error: ChatError | null } {
  const error = normaliseError(raw);
  const last = messages[messages.length - 1];
  const dropPlaceholder = () => (isPlaceholder(last) ? messages.slice(0, -1) : messages);
  if (error.type === 'not_configured') return { messages: dropPlaceholder(), error: { kind: 'not_configured' } };
  const attachmentKey = chatAttachmentMessageKey(raw);
  if (attachmentKey !== undefined) return { messages: messages.slice(0, -2), error: { kind: 'attachment', key: attachmentKey } };
  if (isHostedAiError(error)) return { messages: dropPlaceholder(), error: { kind: 'hosted_ai', code: error.code } };
  // Part of an answer may have arrived before the failure: it stays, and the failure follows it.
  if (isPlaceholder(last)) return { messages: [...messages.slice(0, -1), { role: 'assistant', content: SEND_FAILED_TEXT }], error: null };
  return { messages: [...messages, { role: 'assistant', content: SEND_FAILED_TEXT }], error: null };
}

/** Calls `fn` whenever the data behind the open dataset is replaced (switch, restore, reset). */
export function useDatasetScopeReset(fn: () => void): void {
  const qc = useQueryClient();
  const latest = useRef(fn);
  latest.current = fn;
  useEffect(() => onDatasetScopeReset(qc, () => latest.current()), [qc]);
}

export function useChatState(agentId: string | undefined, initialConversationId?: number | null): ChatState {
  const qc = useQueryClient();
  const [messages, setMessagesState] = useState<ChatEntry[]>([]);
  const [streaming, setStreamingState] = useState(false);
  const [loading, setLoading] = useState(initialConversationId != null);
  const [error, setError] = useState<ChatError | null>(null);
  const [conversationId, setConversationIdState] = useState<number | null>(initialConversationId ?? null);
  const [confirming, setConfirming] = useState<ReadonlySet<number>>(new Set());

  // The drawn state lags one render behind; the handlers read and write these.
  const messagesRef = useRef<ChatEntry[]>([]);
  const streamingRef = useRef(false);
  const conversationRef = useRef<number | null>(initialConversationId ?? null);
  const streamed = useRef('');
  /** A send awaiting its answer: the events of the turn belong to it until then. */
  const sending = useRef(false);
  /** Bumped when the state is emptied, so answers of an older turn are dropped. */
  const epoch = useRef(0);
  const confirmingRef = useRef(new Set<number>());

  const setMessages = useCallback((next: ChatEntry[] | ((m: ChatEntry[]) => ChatEntry[])) => {
    messagesRef.current = typeof next === 'function' ? next(messagesRef.current) : next;
    setMessagesState(messagesRef.current);
  }, []);
  const setStreaming = useCallback((on: boolean) => {
    streamingRef.current = on;
    setStreamingState(on);
  }, []);
  const setConversationId = useCallback((id: number | null) => {
    conversationRef.current = id;
    setConversationIdState(id);
  }, []);

  useEffect(() => {
    if (initialConversationId == null) return;
    let alive = true;
    setLoading(true);
    invoke('get_chat_messages', { conversation_id: initialConversationId }).then(
      (rows) => {
        if (!alive) return;
        setMessages(markAnsweredProposals(rows.map((r) => ({ role: r.role, content: r.content }))));
        setLoading(false);
      },
      (raw: unknown) => {
        if (!alive) return;
        if (normaliseError(raw).type === 'validation') setError({ kind: 'validation' });
        setLoading(false);
      },
    );
    return () => {
      alive = false;
    };
  }, [initialConversationId, setMessages]);

  const replaceLast = (content: string) =>
    setMessages((m) => {
      const last = m[m.length - 1];
      if (!last || last.role !== 'assistant') return m;
      return [...m.slice(0, -1), { ...last, content }];
    });

  // Both chat views hear every turn's events; each follows only a turn it started.
  const following = () => sending.current || streamingRef.current;
  useBackendEvents({
    'chat:response-chunk': (payload) => {
      if (!following()) return;
      if (payload.done) {
        setStreaming(false);
        return;
      }
      streamed.current += payload.chunk;
      replaceLast(streamed.current);
    },
    'chat:tool-executing': () => {
      if (!following()) return;
      streamed.current = '';
      setStreaming(true);
      replaceLast(TOOL_SEARCHING);
    },
  });

  useDatasetScopeReset(() => {
    epoch.current += 1;
    sending.current = false;
    streamed.current = '';
    setMessages([]);
    setStreaming(false);
    setLoading(false);
    setError(null);
    setConversationId(null);
    confirmingRef.current = new Set();
    setConfirming(new Set());
  });

  const send = useCallback(
    (text: string, attachmentPath?: string | null) => {
      if (text.trim() === '' || streamingRef.current || sending.current) return;
      const started = epoch.current;
      setMessages((m) => [...m, { role: 'user', content: text }, { role: 'assistant', content: '' }]);
      streamed.current = '';
      setStreaming(true);
      sending.current = true;
      const hadConversation = conversationRef.current !== null;
      invoke(
        'send_chat_message',
        chatMessageArgs({
          message: text,
          conversationId: conversationRef.current,
          agentId: agentId ?? DEFAULT_AGENT_ID,
          attachmentPath: attachmentPath ?? null,
        }),
      ).then(
        (answer) => {
          if (epoch.current !== started) return;
          sending.current = false;
          setConversationId(answer.conversation_id);
          if (!hadConversation && agentId) void refreshAfterNewConversation(qc, agentId);
        },
        (raw: unknown) => {
          if (epoch.current !== started) return;
          sending.current = false;
          setStreaming(false);
          const after = afterSendFailure(messagesRef.current, raw);
          setMessages(after.messages);
          if (after.error) setError(after.error);
        },
      );
    },
    [agentId, qc, setConversationId, setMessages, setStreaming],
  );

  const markHandled = (index: number) =>
    setMessages((m) => m.map((msg, i) => (i === index ? { ...msg, actionHandled: true } : msg)));
  const append = (content: string) => setMessages((m) => [...m, { role: 'assistant', content }]);

  const confirm = async (index: number, proposal: Proposal) => {
    // A second press while the first runs would add the expense twice.
    if (confirmingRef.current.has(index)) return;
    const started = epoch.current;
    confirmingRef.current.add(index);
    setConfirming(new Set(confirmingRef.current));
    try {
      const result = await invoke('execute_chat_action', {
        conversation_id: conversationRef.current ?? 0,
        action_type: proposal.action_type,
        params: proposal.params,
      });
      if (epoch.current !== started) return;
      markHandled(index);
      append(result.message);
      await refreshAfterChatAction(qc, proposal.action_type);
    } catch (raw) {
      if (epoch.current === started) append(actionErrorLine(raw));
    } finally {
      if (epoch.current === started) {
        confirmingRef.current.delete(index);
        setConfirming(new Set(confirmingRef.current));
      }
    }
  };

  const cancel = async (index: number, proposal: Proposal) => {
    const started = epoch.current;
    markHandled(index);
    append(ACTION_CANCELLED_TEXT);
    try {
      await invoke('record_chat_action_cancelled', {
        conversation_id: conversationRef.current ?? 0,
        action_type: proposal.action_type,
      });
    } catch (raw) {
      if (epoch.current === started) append(actionErrorLine(raw));
    }
  };

  return { messages, streaming, loading, error, conversationId, confirming, setError, send, confirm, cancel };
}

// ---------------------------------------------------------------------------
// Attachments

export type PickOutcome = { kind: 'cancelled' } | { kind: 'selected'; path: string; name: string } | { kind: 'refused'; key: string };

const ATTACHMENT_EXTENSIONS = ['pdf', 'png', 'jpg', 'jpeg', 'csv', 'txt', 'xls', 'xlsx'];

/** Asks for one file in the open dialog and has the backend check it. */
export async function pickChatAttachment(filterName: string): Promise<PickOutcome> {
  let picked: string | string[] | null;
  try {
    picked = await openFileDialog({ multiple: false, filters: [{ name: filterName, extensions: ATTACHMENT_EXTENSIONS }] });
  } catch (raw) {
    return { kind: 'refused', key: noFileDialogKey(raw) ?? 'chat.attachmentUnreadable' };
  }
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return { kind: 'cancelled' };
  try {
    const info = await invoke('validate_chat_attachment', { file_path: path });
    return { kind: 'selected', path, name: info.file_name };
  } catch (raw) {
    return { kind: 'refused', key: chatAttachmentMessageKey(raw) ?? 'chat.attachmentUnreadable' };
  }
}
