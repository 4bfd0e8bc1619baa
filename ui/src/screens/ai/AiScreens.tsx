import { useTranslation } from 'react-i18next';
import { findAgent } from '../../frame/agents';
import { NotAvailableScreen } from '../../frame/NotAvailable';

export function AgentListScreen() {
  const { t } = useTranslation();
  return <NotAvailableScreen title={t('nav.agents')} />;
}

/** `conversation`: the conversation the address opens, when it names one. */
export function ChatScreen({ agentId }: { agentId: string; conversation?: number }) {
  const { t } = useTranslation();
  const agent = findAgent(agentId);
  return (
    <div className="screen screen--padded">
      <NotAvailableScreen title={agent ? t(agent.nameKey) : t('nav.agents')} />
    </div>
  );
}
