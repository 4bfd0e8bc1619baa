import { useTranslation } from 'react-i18next';
import { PillTabs } from '../../../ui';
import { COST_GROUP_LABEL_KEYS, COST_GROUPS, type CostGroup } from './insights';

/** The three cost groups, and under them, once a narrower group is chosen, how the split is made. */
export function CostGroupSelector({ value, onChange, label }: { value: CostGroup; onChange: (group: CostGroup) => void; label: string }) {
  const { t } = useTranslation();
  const labels = Object.fromEntries(COST_GROUPS.map((g) => [g, t(COST_GROUP_LABEL_KEYS[g])])) as Record<CostGroup, string>;
  return (
    <div className="insights-groups">
      <PillTabs options={COST_GROUPS} labels={labels} value={value} onChange={onChange} label={label} />
      {value !== 'all' && <p className="insights-groups__note">{t('insights.costGroupBasis')}</p>}
    </div>
  );
}
