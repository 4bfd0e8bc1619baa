// Expenses, recurring expense templates and the statement import.

export type ExpenseSource = 'manual' | 'recurring' | 'import';

export interface Expense {
  id: number;
  merchant: string;
  amount_cents: number;
  budget_category_id: number;
  account_id: number | null;
  /** YYYY-MM-DD by convention. */
  date: string;
  source: ExpenseSource;
  created_at: string;
}

export interface RecurringExpenseTemplate {
  id: number;
  merchant: string;
  amount_cents: number;
  budget_category_id: number;
  day_of_month: number;
  is_active: boolean;
  created_at: string;
  updated_at: string;
}

export type ImportStage = 'uploading' | 'extracting' | 'categorizing' | 'done';

/** Payload of `import:progress`. */
export interface ImportProgress {
  stage: ImportStage;
  message: string | null;
}

/**
 * Payload of `window:file-dropped`, sent by the desktop window when something is dropped on it:
 * one local file with its path, or what was dropped instead (no path).
 */
export type FileDrop = { kind: 'file'; path: string } | { kind: 'folder' | 'several' | 'other' };

export interface ProposedCategory {
  name: string;
  group_id: number | null;
  group_name: string | null;
}

export interface ParsedTransaction {
  merchant: string;
  amount_cents: number;
  /** As the model wrote it; not normalised. */
  date: string;
  suggested_category_id: number | null;
  confidence: number;
  propose_category: ProposedCategory | null;
}

/** Payload of `import:complete`. */
export interface ImportComplete {
  transactions: ParsedTransaction[];
  flagged_count: number;
  auto_count: number;
  unreadable: string[];
  duplicate_indices: number[];
}

/** Payload of `import:error`. */
export interface ImportError {
  message: string;
  recoverable: boolean;
}

export interface FileValidationResult {
  file_name: string;
  file_path: string;
  file_size: number;
}

export interface ClipboardImageSaveResult {
  file_path: string;
}

export interface ConfirmTransaction {
  merchant: string;
  amount_cents: number;
  budget_category_id: number;
  date: string;
  original_suggested_category_id?: number | null;
}

export interface ConfirmResult {
  imported_count: number;
}
