// Records of the dataset registry, backup and onboarding commands.

export type DatasetKind = 'local' | 'cloud-linked';

export interface Dataset {
  id: string;
  label: string;
  kind: DatasetKind;
  cognito_sub: string | null;
  linked_from: string | null;
  is_default: boolean;
  /** RFC 3339, UTC. */
  created_at: string;
}

export interface ActiveProfile {
  dataset_id: string;
  kind: DatasetKind;
  label: string;
  is_signed_in: boolean;
}

export interface PickerGateStatus {
  needs_picker: boolean;
}

/** Payload of `dataset:switched`. */
export interface DatasetSwitchedPayload {
  dataset_id: string;
  kind: DatasetKind;
}

export interface BackupResult {
  path: string;
}

export interface OnboardingStatus {
  needs_onboarding: boolean;
  setup_incomplete: boolean;
}

export interface DbStatus {
  db_path: string;
  wal_mode: boolean;
  schema_version: number;
  migrations_applied: number;
}
