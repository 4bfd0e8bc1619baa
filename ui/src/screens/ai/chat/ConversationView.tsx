import { useEffect, useRef, useState } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatLongDate } from '../../../chat/dates';
import { ChatStateBubble } from '../../../chat/MessageBubble';
import { NoProviderNotice } from '../../../chat/NoProvider';
import { StarterButtons } from '../../../chat/Starters';
import type { Agent } from '../../../frame/agents';
import { PiggyBankIcon } from '../../../frame/icons';
import { hostedAiMessageKey, hostedAiNeedsSignIn } from '../../../shell/errors';
import { pickChatAttachment, useAiAvailability, useChatState, type ChatState } from '../../../shell/queries';
import { Alert, Button, EmptyState } from '../../../ui';
import { Composer, type SelectedFile } from './Composer';

function Notice({ chat, onNewChat }: { chat: ChatState; onNewChat(): void }) {
  const { t } = useTranslation();
  const error = chat.error;
  if (!error || error.kind === 'attachment') return null;
  const settings = (
    <Button asChild size="sm" variant="outline">
      <Link to="/settings">{t('settings.openSettings')}</Link>
    </Button>
  );
  switch (error.kind) {
    case 'not_configured':
      return <NoProviderNotice className="chat-notice" />;
    case 'hosted_ai':
      return (
        <Alert variant="over" className="chat-notice">
          <p>{t(hostedAiMessageKey(error.code))}</p>
          {hostedAiNeedsSignIn(error.code) && settings}
        </Alert>
      );
    case 'validation':
      return (
        <Alert variant="over" className="chat-notice">
          <p>{t('chat.conversationNotFound')}</p>
          <Button size="sm" variant="outline" onClick={onNewChat}>
            {t('chat.startNew')}
          </Button>
        </Alert>
      );
  }
}

interface Attachment {
  file: SelectedFile | null;
  refusalKey: string | null;
  picking: boolean;
}

export interface ConversationViewProps {
  agent: Agent;
  initialConversationId: number | null;
  onNewChat(): void;
}

/** One conversation: its notices, starter prompts, messages and the composer. */
export function ConversationView({ agent, initialConversationId, onNewChat }: ConversationViewProps) {
  const { t, i18n } = useTranslation();
  const chat = useChatState(agent.id, initialConversationId);
  const [createdAt] = useState(() => new Date());
  const [sendCount, setSendCount] = useState(0);
  const [attachment, setAttachment] = useState<Attachment>({ file: null, refusalKey: null, picking: false });
  const pickGuard = useRef(false);
  const log = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = log.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [chat.messages, chat.streaming]);

  // With no provider nothing is sent: the screen says what the assistant needs instead.
  const noProvider = useAiAvailability() === 'unavailable';
  const send = (raw: string) => {
    const text = raw.trim();
    if (text === '' || chat.streaming || noProvider) return;
    if (chat.error?.kind === 'attachment') chat.setError(null);
    chat.send(text, attachment.file?.path ?? null);
    setSendCount((n) => n + 1);
  };

  const pick = async () => {
    if (pickGuard.current) return;
    pickGuard.current = true;
    setAttachment((a) => ({ ...a, picking: true }));
    try {
      const outcome = await pickChatAttachment(t('chat.attachmentFilterName'));
      if (outcome.kind === 'selected') setAttachment({ file: { path: outcome.path, name: outcome.name }, refusalKey: null, picking: false });
      else if (outcome.kind === 'refused') setAttachment({ file: null, refusalKey: outcome.key, picking: false });
      else setAttachment((a) => ({ ...a, picking: false }));
      if (outcome.kind !== 'cancelled' && chat.error?.kind === 'attachment') chat.setError(null);
    } finally {
      pickGuard.current = false;
    }
  };

  const removeFile = () => {
    setAttachment((a) => ({ ...a, file: null, refusalKey: null }));
    if (chat.error?.kind === 'attachment') chat.setError(null);
  };

  const showStarters =
    !noProvider &&
    chat.messages.length === 0 &&
    (chat.error === null || chat.error.kind === 'attachment') &&
    initialConversationId === null;
  const errorKey = attachment.refusalKey ?? (chat.error?.kind === 'attachment' ? chat.error.key : null);

  return (
    <div className="chat-view">
      <header className="chat-view__header">
        <span className="chat-view__icon" aria-hidden="true">
          <PiggyBankIcon size={22} />
        </span>
        <div>
          <h1 id="surface-heading" data-surface-heading tabIndex={-1} className="chat-view__title">
            {t(agent.nameKey)}
          </h1>
          <p className="chat-view__description">{t(agent.descriptionKey)}</p>
        </div>
      </header>
      <div className="chat-view__log" role="log" ref={log}>
        <div className="chat-view__column">
          {noProvider ? <NoProviderNotice className="chat-notice" /> : <Notice chat={chat} onNewChat={onNewChat} />}
          {showStarters && (
            <EmptyState
              className="chat-view__empty"
              icon={<PiggyBankIcon size={24} />}
              title={t('chat.agentReady')}
              description={t('chat.dataScope')}
              action={<StarterButtons createdAt={createdAt} onPick={send} />}
            />
          )}
          {chat.messages.map((_, i) => (
            <ChatStateBubble key={i} chat={chat} index={i} />
          ))}
          {chat.messages.length > 0 && !chat.streaming && (
            <p className="chat-freshness">{t('chat.freshness', { date: formatLongDate(createdAt, i18n.language) })}</p>
          )}
        </div>
      </div>
      <Composer
        busy={chat.streaming || chat.loading || noProvider}
        picking={attachment.picking}
        file={attachment.file}
        errorKey={errorKey}
        sendCount={sendCount}
        onSend={send}
        onAttach={() => void pick()}
        onRemoveFile={removeFile}
      />
    </div>
  );
}
