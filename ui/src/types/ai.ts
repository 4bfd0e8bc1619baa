// AI provider settings, the chat and the AI-written insights.

export interface AiConfigResponse {
  provider: string | null;
  configured: boolean;
  region: string;
}

export interface TestConnectionResponse {
  status: 'ok';
  provider: 'openai' | 'bedrock';
}

export type ChatRole = 'user' | 'assistant';
export type ChatMessageType = 'chat' | 'tool_call' | 'tool_result';

export interface ChatConversation {
  id: number;
  title: string | null;
  agent_id: string;
  created_at: string;
  updated_at: string;
}

export interface ChatMessage {
  id: number;
  conversation_id: number;
  role: ChatRole;
  content: string;
  message_type: ChatMessageType;
  created_at: string;
}

export interface SendMessageResult {
  conversation_id: number;
  user_message_id: number;
}

export type ChatActionType =
  | 'create_expense'
  | 'create_budget_category'
  | 'batch_actions'
  | 'update_balance'
  | 'create_account'
  | 'update_asset_value';

export interface ActionResult {
  success: boolean;
  message: string;
}

export interface ChatAttachmentInfo {
  file_name: string;
}

/** Payload of `chat:response-chunk`. */
export interface ChatResponseChunk {
  chunk: string;
  done: boolean;
}

export type InsightTone = 'calm' | 'caution' | 'positive';

export interface ProjectAdviceResponse {
  headline: string;
  body: string;
  tone: InsightTone;
  project_name: string;
}

export interface TrendsInsightResponse {
  headline: string;
  body: string;
  tone: InsightTone;
  window_label: string;
}
