import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { parseMoment } from '../../../lib/format';
import { useChatConversations } from '../../../shell/queries';
import { Alert, Button, Skeleton } from '../../../ui';
import { timeSince } from './attachment';

const SHOWN = 20;

export interface ConversationListProps {
  agentId: string;
  activeId: number | null;
  onSelect(id: number): void;
  onNewChat(): void;
}

/** The agent's past conversations, most recently updated first. */
export function ConversationList({ agentId, activeId, onSelect, onNewChat }: ConversationListProps) {
  const { t, i18n } = useTranslation();
  const { data, isPending, isError } = useChatConversations(agentId);
  const [expanded, setExpanded] = useState(false);
  const now = Date.now();

  let body;
  if (isPending) {
    body = (
      <div aria-label={t('chat.loadingConversations')} role="group">
        <Skeleton rows={SHOWN} className="chat-history__skeleton" />
      </div>
    );
  } else if (isError) {
    body = <Alert variant="over">{t('toast.genericError')}</Alert>;
  } else if (data.length === 0) {
    body = <p className="chat-history__empty">{t('chat.noConversations')}</p>;
  } else {
    const shown = expanded ? data : data.slice(0, SHOWN);
    body = (
      <>
        <ul className="chat-history__list">
          {shown.map((c) => {
            const updated = parseMoment(c.updated_at);
            const active = c.id === activeId;
            return (
              <li key={c.id}>
                <button
                  type="button"
                  className={`chat-history__item${active ? ' chat-history__item--active' : ''}`}
                  aria-current={active ? 'true' : undefined}
                  onClick={() => onSelect(c.id)}
                >
                  <span className="chat-history__title">{c.title ?? t('chat.newChat')}</span>
                  {updated !== null && <span className="chat-history__age">{timeSince(updated, now, i18n.language)}</span>}
                </button>
              </li>
            );
          })}
        </ul>
        {!expanded && data.length > SHOWN && (
          <Button variant="ghost" size="sm" onClick={() => setExpanded(true)}>
            {t('chat.showMore')}
          </Button>
        )}
      </>
    );
  }

  return (
    <aside className="chat-history" aria-label={t('chat.conversationHistory')}>
      <Button variant="outline" className="chat-history__new" onClick={onNewChat}>
        {t('chat.newChat')}
      </Button>
      {body}
    </aside>
  );
}
