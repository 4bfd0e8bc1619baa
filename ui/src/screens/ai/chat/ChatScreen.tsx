import { useTranslation } from 'react-i18next';
import { findAgent } from '../../../frame/agents';
import { NotAvailableScreen } from '../../../frame/NotAvailable';

/** A conversation with one agent. `conversation`: the conversation the address opens, when it names one. */
export function ChatScreen({ agentId }: { agentId: string; conversation?: number }) {
  const { t } = useTranslation();
  const agent = findAgent(agentId);
  return (
    <div className="screen screen--padded">
      <NotAvailableScreen title={agent ? t(agent.nameKey) : t('nav.agents')} />
    </div>
  );
}
