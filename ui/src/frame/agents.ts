// The assistant's agents: the frame's AI tabs, the quick chat and the chat
// screen all read this one list.

import { readPreference, writePreference } from '../lib/preferences';

export interface Agent {
  id: string;
  nameKey: string;
  descriptionKey: string;
  icon: 'piggy-bank';
}

export const DEFAULT_AGENT_ID = 'budget-helper';

export const AGENTS: readonly Agent[] = [
  {
    id: DEFAULT_AGENT_ID,
    nameKey: 'agents.budgetHelper.name',
    descriptionKey: 'agents.budgetHelper.description',
    icon: 'piggy-bank',
  },
];

export const LAST_USED_AGENT_STORAGE_KEY = 'tavio:last_used_agent_id';

export function findAgent(id: string): Agent | undefined {
  return AGENTS.find((a) => a.id === id);
}

/**
 * The agent the quick chat talks to. Nothing stored gives the default without
 * writing it; a stored id the list does not hold is replaced by the default.
 */
export function readLastUsedAgent(): Agent {
  const stored = readPreference(LAST_USED_AGENT_STORAGE_KEY);
  const fallback = AGENTS[0]!;
  if (stored === null) return fallback;
  const agent = findAgent(stored);
  if (agent) return agent;
  writePreference(LAST_USED_AGENT_STORAGE_KEY, fallback.id);
  return fallback;
}

/** The chat screen records the agent of the page it shows, whatever it is. */
export function writeLastUsedAgent(id: string): void {
  writePreference(LAST_USED_AGENT_STORAGE_KEY, id);
}
