// One message of a chat view: the user's text, or the assistant's answer as it streams, its
// waiting and tool-search states, the card of a proposed action, or the finished Markdown; and
// for an answer, a live region that reads it out a few sentences at a time.

import { useEffect, useRef, useState, type RefObject } from 'react';
import './chat.css';
import { useTranslation } from 'react-i18next';
import { INITIAL_ANNOUNCE, cardAnnouncement, nextAnnouncement } from './announce';
import { ActionCard } from './ActionCard';
import { Markdown } from './Markdown';
import type { ChatState } from '../shell/queries/chat';
import { TOOL_SEARCHING, hasToolCall, parseProposal, type Proposal } from './proposal';

export interface MessageBubbleProps {
  role: 'user' | 'assistant';
  content: string;
  streaming: boolean;
  actionHandled?: boolean;
  /** The card's buttons wait for this (the conversation is not known yet, or a confirm runs). */
  actionBusy?: boolean;
  onConfirm(proposal: Proposal): void;
  onCancel(proposal: Proposal): void;
}

function LiveRegion({ content, active, streaming }: { content: string; active: boolean; streaming: boolean }) {
  const state = useRef(INITIAL_ANNOUNCE);
  const [text, setText] = useState('');
  useEffect(() => {
    if (!active) return;
    state.current = nextAnnouncement(state.current, content, streaming);
    setText(state.current.text);
  }, [content, active, streaming]);
  return (
    <p className="ui-sr-only" aria-live="polite">
      {text}
    </p>
  );
}

/**
 * The live region of a proposed action: the card as it is shown (its title and
 * rows, the names and amounts filled in), read once the card has settled.
 */
function CardLiveRegion({ card }: { card: RefObject<HTMLDivElement | null> }) {
  const [text, setText] = useState('');
  useEffect(() => {
    const root = card.current;
    if (!root) return;
    const read = () => setText(cardAnnouncement(root));
    read();
    // Account and asset names arrive after the card is drawn.
    const watch = new MutationObserver(read);
    watch.observe(root, { subtree: true, childList: true, characterData: true });
    return () => watch.disconnect();
  }, [card]);
  return (
    <p className="ui-sr-only" aria-live="polite">
      {text}
    </p>
  );
}

export function MessageBubble({ role, content, streaming, actionHandled, actionBusy, onConfirm, onCancel }: MessageBubbleProps) {
  const { t } = useTranslation();
  const card = useRef<HTMLDivElement>(null);
  if (role === 'user') {
    return (
      <div className="chat-bubble chat-bubble--user">
        <p className="chat-bubble__plain">{content}</p>
      </div>
    );
  }

  const searching = content === TOOL_SEARCHING || hasToolCall(content);
  const proposal = searching ? null : parseProposal(content);
  let body;
  if (streaming && content === '') {
    body = (
      <div className="chat-status" role="status" aria-label={t('chat.thinking')}>
        <span className="chat-dots" aria-hidden="true">
          <span />
          <span />
          <span />
        </span>
      </div>
    );
  } else if (searching) {
    body = (
      <div className="chat-status" role="status">
        <span className="chat-spinner" aria-hidden="true" />
        <span>{t('chat.searching')}</span>
      </div>
    );
  } else if (proposal) {
    body = (
      <div ref={card}>
        <ActionCard
          proposal={proposal}
          handled={actionHandled === true}
          busy={actionBusy === true}
          onConfirm={() => onConfirm(proposal)}
          onCancel={() => onCancel(proposal)}
        />
      </div>
    );
  } else if (streaming) {
    body = <p className="chat-bubble__plain">{content}</p>;
  } else {
    body = <Markdown text={content} />;
  }

  return (
    <div className={`chat-bubble chat-bubble--assistant${proposal ? ' chat-bubble--card' : ''}`}>
      {body}
      {proposal ? (
        <CardLiveRegion card={card} />
      ) : (
        <LiveRegion content={content} active={!searching} streaming={streaming} />
      )}
    </div>
  );
}

/** The bubble of message `index` of a chat state, with the state's confirm and cancel bound to it. */
export function ChatStateBubble({ chat, index }: { chat: ChatState; index: number }) {
  const message = chat.messages[index]!;
  const last = index === chat.messages.length - 1;
  return (
    <MessageBubble
      role={message.role}
      content={message.content}
      streaming={last && message.role === 'assistant' && chat.streaming}
      actionHandled={message.actionHandled}
      // The action's note belongs in the conversation, so the card waits until it is known.
      actionBusy={chat.conversationId === null || chat.confirming.has(index)}
      onConfirm={(proposal) => void chat.confirm(index, proposal)}
      onCancel={(proposal) => void chat.cancel(index, proposal)}
    />
  );
}
