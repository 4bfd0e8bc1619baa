// Savings projects, contributions, suggestions, pace, earmarks and images.

export interface Project {
  id: number;
  name: string;
  target_cents: number;
  target_date: string | null;
  priority: number;
  icon: string | null;
  color: string | null;
  archived_at: string | null;
  created_at: string;
  updated_at: string;
}

export type ContributionSource = 'manual' | 'suggested';

export interface ProjectContribution {
  id: number;
  project_id: number;
  account_id: number;
  amount_cents: number;
  source: ContributionSource;
  date: string;
  created_at: string;
}

export interface ProjectSavedTotal {
  project_id: number;
  saved_cents: number;
}

export interface SavingsProjectsSummary {
  active_project_count: number;
  total_saved_cents: number;
  total_target_cents: number;
}

export interface ProjectAllocationSuggestion {
  project_id: number;
  project_name: string;
  suggested_cents: number;
  remaining_cents: number;
  target_cents: number;
  saved_cents: number;
  target_date: string | null;
  months_to_target: number | null;
  priority_rank: number;
  weight: number;
}

export type SuggestionSettlement =
  | {
      settled_by: 'confirm';
      settled_date: string;
      settled_month: string;
      confirmed_total_cents: number;
      confirmed_project_count: number;
    }
  | { settled_by: 'skip'; settled_month: string };

export interface SuggestedAllocationResponse {
  suggestions: ProjectAllocationSuggestion[];
  available_surplus_cents: number;
  remaining_surplus_cents: number;
  current_month: string;
  next_suggestion_date: string;
  settlement: SuggestionSettlement | null;
}

export interface ProjectAllocationInput {
  project_id: number;
  account_id: number;
  amount_cents: number;
  date: string;
}

export type ProjectPaceStatus = 'good' | 'neutral' | 'caution' | 'over';

export interface ProjectPace {
  project_id: number;
  required_monthly_cents: number | null;
  actual_monthly_cents: number | null;
  status: ProjectPaceStatus;
}

export interface AccountEarmarkSegment {
  project_id: number;
  project_name: string;
  earmarked_cents: number;
}

export interface AccountEarmarkBreakdown {
  account_id: number;
  balance_cents: number;
  earmarked_cents: number;
  unallocated_cents: number;
  segments: AccountEarmarkSegment[];
}

export type ImageMimeType = 'image/png' | 'image/jpeg';

export interface ProjectImageMeta {
  project_id: number;
  mime_type: ImageMimeType;
  original_filename: string;
  byte_size: number;
  uploaded_at: string;
}

export interface ProjectImage extends ProjectImageMeta {
  image_base64: string;
}

export interface ProjectThumbnail {
  project_id: number;
  mime_type: ImageMimeType;
  image_base64: string;
}
