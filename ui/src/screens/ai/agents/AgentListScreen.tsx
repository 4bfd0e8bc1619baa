import { NotAvailablePage } from '../../../frame/NotAvailable';

/** The list of AI agents. */
export const AgentListScreen = () => <NotAvailablePage titleKey="nav.agents" />;
