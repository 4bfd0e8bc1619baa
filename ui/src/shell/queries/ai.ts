// AI provider settings and chat conversations.

import { useQuery } from '@tanstack/react-query';
import { invoke } from '../client';
import { commandMutation } from './factory';
import { refreshAiConfig } from './invalidation';
import { aiConfigKey, queryKeys } from './keys';

export const useAiConfig = () => useQuery({ queryKey: aiConfigKey, queryFn: () => invoke('get_ai_config') });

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
