// AI provider settings and chat conversations.

import { useQuery } from '@tanstack/react-query';
import { invoke } from '../client';
import { commandMutation } from './factory';
import { authSessionQuery } from './auth';
import { useActiveProfile } from './datasets';
import { refreshAiConfig } from './invalidation';
import { aiConfigKey, queryKeys } from './keys';

export const useAiConfig = () => useQuery({ queryKey: aiConfigKey, queryFn: () => invoke('get_ai_config') });

export type AiAvailability = 'available' | 'resolving' | 'unavailable';

/**
 * Whether the AI-written features can be asked: the profile's own provider is
 * configured, or the profile is cloud-linked and its account signed in (the
 * hosted service). Resolving while one of these is still being read; the
 * session is read only for a signed-in cloud-linked profile.
 */
export function useAiAvailability(): AiAvailability {
  const config = useAiConfig();
  const profile = useActiveProfile();
  const cloud = profile.data?.kind === 'cloud-linked' && profile.data.is_signed_in;
  const session = useQuery({ ...authSessionQuery(), enabled: cloud });
  if (config.data?.configured) return 'available';
  if (cloud && session.data?.status === 'LoggedIn') return 'available';
  if (config.isLoading || profile.isLoading || (cloud && session.isLoading)) return 'resolving';
  return 'unavailable';
}

/** Each write is done once the settings read again; the screen reports success after that. */
export const useSaveOpenAiCredentials = commandMutation('save_openai_credentials', {
  onSuccess: ({ qc }) => refreshAiConfig(qc),
});
export const useSaveAwsCredentials = commandMutation('save_aws_credentials', {
  onSuccess: ({ qc }) => refreshAiConfig(qc),
});
export const useClearAiCredentials = commandMutation('clear_ai_credentials', {
  onSuccess: ({ qc }) => refreshAiConfig(qc),
});
/** Probes the provider in the AI state; writes nothing, so nothing is refreshed. */
export const useTestAiConnection = commandMutation('test_ai_connection');

export const DEFAULT_AGENT_ID = 'budget-helper';

export const useChatConversations = (agentId: string = DEFAULT_AGENT_ID) =>
  useQuery({
    queryKey: queryKeys.chatConversations(agentId),
    queryFn: () => invoke('list_conversations', { agent_id: agentId }),
  });

/** The arguments of `send_chat_message`: no agent means the budget helper, no attachment null. */
export function chatMessageArgs(input: {
  message: string;
  conversationId?: number | null;
  agentId?: string;
  attachmentPath?: string | null;
}) {
  return {
    message: input.message,
    conversation_id: input.conversationId ?? null,
    agent_id: input.agentId ?? DEFAULT_AGENT_ID,
    attachment_path: input.attachmentPath ?? null,
  };
}
