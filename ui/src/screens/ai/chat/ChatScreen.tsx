import { useEffect, useState } from 'react';
import { Link, useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { findAgent, writeLastUsedAgent } from '../../../frame/agents';
import { useDatasetScopeReset } from '../../../shell/queries';
import { Button, EmptyState } from '../../../ui';
import { ConversationList } from './ConversationList';
import { ConversationView } from './ConversationView';
import './chat.css';

/** A conversation with one agent. `conversation`: the conversation the address opens, when it names one. */
export function ChatScreen({ agentId, conversation }: { agentId: string; conversation?: number }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const agent = findAgent(agentId);
  const [active, setActive] = useState<number | null>(conversation ?? null);
  const [viewCount, setViewCount] = useState(0);

  useEffect(() => writeLastUsedAgent(agentId), [agentId]);

  // An address from elsewhere (a link, the agent's tab) that names another conversation, or none.
  const [shownAddress, setShownAddress] = useState(conversation ?? null);
  if ((conversation ?? null) !== shownAddress) {
    setShownAddress(conversation ?? null);
    if ((conversation ?? null) !== active) {
      setActive(conversation ?? null);
      setViewCount((n) => n + 1);
    }
  }

  const select = (id: number) => {
    setActive(id);
    setViewCount((n) => n + 1);
    void navigate({ to: '/ai/$agentId', params: { agentId }, search: (s) => ({ ...s, conversation: id }), replace: true });
  };
  const newChat = () => {
    setActive(null);
    setViewCount((n) => n + 1);
    void navigate({ to: '/ai/$agentId', params: { agentId }, search: (s) => ({ ...s, conversation: undefined }), replace: true });
  };
  // Another profile, a restored backup or a reset: the open conversation is not this data's.
  useDatasetScopeReset(newChat);

  if (!agent) {
    return (
      <div className="screen screen--padded">
        <EmptyState
          title={<span id="surface-heading" data-surface-heading tabIndex={-1}>{t('chat.agentNotFound')}</span>}
          action={
            <Button asChild variant="outline">
              <Link to="/ai">{t('chat.backToAgents')}</Link>
            </Button>
          }
        />
      </div>
    );
  }

  return (
    <div className="chat-page">
      <ConversationList agentId={agent.id} activeId={active} onSelect={select} onNewChat={newChat} />
      <ConversationView key={viewCount} agent={agent} initialConversationId={active} onNewChat={newChat} />
    </div>
  );
}
