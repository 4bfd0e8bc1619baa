import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { AGENTS } from '../../../frame/agents';
import { PiggyBankIcon } from '../../../frame/icons';
import { PageHeader } from '../../../frame/PageHeader';
import './agents.css';

/** The list of AI agents: one card each, leading to its chat. */
export function AgentListScreen() {
  const { t } = useTranslation();
  return (
    <div className="screen screen--padded">
      <PageHeader title={t('nav.agents')} />
      <ul className="agent-grid">
        {AGENTS.map((agent) => (
          <li key={agent.id}>
            <Link to="/ai/$agentId" params={{ agentId: agent.id }} className="agent-card" aria-label={t(agent.nameKey)}>
              <span className="agent-card__icon" aria-hidden="true">
                <PiggyBankIcon size={24} />
              </span>
              <h2 className="agent-card__name">{t(agent.nameKey)}</h2>
              <p className="agent-card__description">{t(agent.descriptionKey)}</p>
            </Link>
          </li>
        ))}
      </ul>
    </div>
  );
}
