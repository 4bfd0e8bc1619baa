import { useTranslation } from 'react-i18next';
import type { IncomeSourceWithLastEntry } from '../../../types';
import { PickerField } from '../../../forms/fields';

/** The source a form starts with: the record's own, or the only source there is. */
export function initialSource(record: { source_id: number } | null, sources: IncomeSourceWithLastEntry[]): string {
  if (record) return String(record.source_id);
  return sources.length === 1 ? String(sources[0]!.id) : '';
}

export interface SourceFieldProps {
  sources: IncomeSourceWithLastEntry[];
  value: string;
  onChange: (value: string) => void;
  error?: string;
}

/** The income source an entry or a recurring income belongs to. */
export function SourceField({ sources, value, onChange, error }: SourceFieldProps) {
  const { t } = useTranslation();
  return (
    <PickerField
      label={t('common.source')}
      required
      placeholder={t('income.selectSource')}
      value={value}
      onChange={onChange}
      error={error}
      options={sources.map((s) => ({ value: String(s.id), label: s.name }))}
    />
  );
}
