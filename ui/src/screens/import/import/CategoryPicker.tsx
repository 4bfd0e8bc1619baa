import { useTranslation } from 'react-i18next';
import type { BudgetCategory, BudgetGroup } from '../../../types';
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from '../../../ui';

export interface CategoryChoices {
  groups: BudgetGroup[];
  categories: BudgetCategory[];
}

/** A compact category choice for a table cell: the active categories under their groups. */
export function CategoryPicker({
  choices,
  value,
  onChange,
  label,
  invalid,
}: {
  choices: CategoryChoices;
  value: number;
  onChange: (id: number) => void;
  label: string;
  invalid?: boolean;
}) {
  const { t } = useTranslation();
  const known = choices.categories.some((c) => c.id === value);
  return (
    <Select value={known ? String(value) : ''} onValueChange={(v) => onChange(Number(v))}>
      <SelectTrigger className="import__category" aria-label={label} invalid={invalid}>
        <SelectValue placeholder={t('import.selectCategory')} />
      </SelectTrigger>
      <SelectContent>
        {choices.groups.map((group) => {
          const inGroup = choices.categories.filter((c) => c.group_id === group.id);
          if (inGroup.length === 0) return null;
          return (
            <SelectGroup key={group.id}>
              <SelectLabel>{group.name}</SelectLabel>
              {inGroup.map((c) => (
                <SelectItem key={c.id} value={String(c.id)}>
                  {c.name}
                </SelectItem>
              ))}
            </SelectGroup>
          );
        })}
      </SelectContent>
    </Select>
  );
}
