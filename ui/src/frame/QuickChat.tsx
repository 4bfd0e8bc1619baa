import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { formatLongDate } from '../chat/dates';
import { ChatStateBubble } from '../chat/MessageBubble';
import { NoProviderNotice } from '../chat/NoProvider';
import { StarterButtons } from '../chat/Starters';
import { hostedAiMessageKey, hostedAiNeedsSignIn } from '../shell/errors';
import { useAiAvailability, useChatState, useDatasetScopeReset, type ChatState } from '../shell/queries';
import { Alert, Button, Dialog, DialogContent, DialogTitle, Input } from '../ui';
import { readLastUsedAgent } from './agents';
import './quick-chat.css';

function QuickNotice({ chat, onClose }: { chat: ChatState; onClose: () => void }) {
  const { t } = useTranslation();
  const error = chat.error;
  if (!error) return null;
  const settings = (
    <Button asChild size="sm" variant="outline">
      <Link to="/settings">{t('settings.openSettings')}</Link>
    </Button>
  );
  if (error.kind === 'not_configured') return <NoProviderNotice className="quick-chat__notice" onFollow={onClose} />;
  if (error.kind === 'hosted_ai')
    return (
      <Alert variant="over" className="quick-chat__notice">
        <p>{t(hostedAiMessageKey(error.code))}</p>
        {hostedAiNeedsSignIn(error.code) && settings}
      </Alert>
    );
  if (error.kind === 'attachment') return <Alert variant="over">{t(error.key)}</Alert>;
  return <Alert variant="over">{t('chat.conversationNotFound')}</Alert>;
}

/** Index of the last message of `role`, or -1. */
function lastOf(chat: ChatState, role: 'user' | 'assistant'): number {
  for (let i = chat.messages.length - 1; i >= 0; i--) if (chat.messages[i]!.role === role) return i;
  return -1;
}

/**
 * The quick chat: a conversation of its own with the last used agent, kept while the frame shows
 * it (closing and reopening the panel shows it again). The panel is drawn only while `open`;
 * Escape and a press on the scrim close it, and the focus goes back where it was.
 */
export function QuickChat({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  // Read afresh at each opening and closing.
  const [agent, setAgent] = useState(readLastUsedAgent);
  useEffect(() => setAgent(readLastUsedAgent()), [open]);
  const chat = useChatState(agent.id);
  const [frameShownAt] = useState(() => new Date());
  const [draft, setDraft] = useState('');
  const field = useRef<HTMLInputElement>(null);
  useDatasetScopeReset(() => setDraft(''));

  // With no provider nothing is sent: the panel says what the assistant needs instead.
  const noProvider = useAiAvailability() === 'unavailable';
  const fieldDisabled = chat.streaming || noProvider;

  // The field takes the focus once the panel is in, and again once an answer has come in if the
  // focus was lost meanwhile; with no provider, where it can never be typed in, the panel's first
  // link or button does, so the focus is never left behind the panel.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => {
      const input = field.current;
      const panel = input?.closest<HTMLElement>('[role="dialog"]');
      if (!input || !panel) return;
      const active = document.activeElement as HTMLInputElement | null;
      if (active && active !== panel && panel.contains(active) && !active.disabled) return;
      if (!fieldDisabled) input.focus();
      else if (noProvider) panel.querySelector<HTMLElement>('a[href], button:not(:disabled)')?.focus();
    }, 50);
    return () => clearTimeout(timer);
  }, [open, fieldDisabled, noProvider]);

  const send = (raw: string) => {
    const text = raw.trim();
    if (text === '' || chat.streaming || noProvider) return;
    chat.send(text);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      if (draft.trim() === '' || chat.streaming || noProvider) return;
      send(draft);
      setDraft('');
    }
  };

  if (!open) return null;
  const user = lastOf(chat, 'user');
  const answer = lastOf(chat, 'assistant');
  return (
    <Dialog open onOpenChange={(next) => !next && onClose()}>
      <DialogContent
        className="quick-chat"
        showCloseButton={false}
        aria-describedby={undefined}
        onOpenAutoFocus={(e) => {
          e.preventDefault();
          (e.currentTarget as HTMLElement).focus();
        }}
      >
        <DialogTitle className="ui-sr-only">{t('chat.quickChat')}</DialogTitle>
        <p className="quick-chat__agent">{t('chat.currentAgent', { agentName: t(agent.nameKey) })}</p>
        <div className="quick-chat__field">
          <Input
            ref={field}
            value={draft}
            aria-label={t('chat.quickPlaceholder')}
            placeholder={t('chat.quickPlaceholder')}
            disabled={chat.streaming || noProvider}
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <kbd className="quick-chat__esc">{t('chat.escHint')}</kbd>
        </div>
        {noProvider ? (
          <NoProviderNotice className="quick-chat__notice" onFollow={onClose} />
        ) : (
          <QuickNotice chat={chat} onClose={onClose} />
        )}
        {noProvider ? null : chat.messages.length === 0 ? (
          <div className="quick-chat__starters">
            <p className="quick-chat__label">{t('chat.starterPromptsLabel')}</p>
            <StarterButtons createdAt={frameShownAt} onPick={send} />
            <p className="quick-chat__scope">{t('chat.dataScope')}</p>
          </div>
        ) : (
          <div className="quick-chat__exchange" role="log">
            {user >= 0 && <ChatStateBubble chat={chat} index={user} />}
            {answer >= 0 && <ChatStateBubble chat={chat} index={answer} />}
          </div>
        )}
        <div className="quick-chat__foot">
          <Link to="/ai/$agentId" params={{ agentId: agent.id }} onClick={onClose}>
            {t('chat.openFullChat')}
          </Link>
          {/* No answer can come without a provider, so nothing is said to be based on the data. */}
          {!noProvider && (
            <p className="chat-freshness">{t('chat.freshness', { date: formatLongDate(frameShownAt, i18n.language) })}</p>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
