import { useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { useNavigate } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { backendLocale } from '../../../i18n/language';
import { notify } from '../../../notices/notify';
import {
  ONBOARDING_DRAFT_KEY,
  ONBOARDING_STEP_KEY,
  queryKeys,
  removeStoredItem,
  useApplySystemTemplate,
  useCompleteOnboarding,
  useSystemBudgetTemplateDetail,
} from '../../../shell/queries';
import { Alert, Button, MoneyInput, Skeleton, stopAtRefusal } from '../../../ui';
import { appliedNotice, initialTargets, targetKey, targetOverrides } from './starter';

const STARTER_ID = 'canadian-starter';

/**
 * The last step: the starter budget with its targets to adjust, or an empty
 * budget. Either choice completes the set-up and opens the home page.
 */
export function StarterBudgetStep() {
  const { t } = useTranslation();
  const qc = useQueryClient();
  const navigate = useNavigate();
  const locale = backendLocale(useLanguage());
  const detail = useSystemBudgetTemplateDetail(STARTER_ID, locale);
  const apply = useApplySystemTemplate();
  const complete = useCompleteOnboarding();
  const [edited, setEdited] = useState<Map<string, number> | null>(null);
  const starter = useRef<HTMLDivElement>(null);
  const targets = edited ?? (detail.data ? initialTargets(detail.data) : new Map<string, number>());
  const busy = apply.isPending || complete.isPending;

  // The set-up is recorded as done, the guard's answer read again, and only then the home page opens.
  const finish = async () => {
    await complete.mutateAsync();
    // A later visit to the set-up starts at its first step.
    removeStoredItem(ONBOARDING_STEP_KEY);
    removeStoredItem(ONBOARDING_DRAFT_KEY);
    await qc.invalidateQueries({ queryKey: queryKeys.onboardingStatus() });
    await navigate({ to: '/' });
    // The surface keeps its scroll from the set-up's last step; the home page opens at its top.
    document.getElementById('surface-main')?.scrollTo({ top: 0 });
  };

  const applyStarter = async () => {
    // A target whose text was refused is not the one held: nothing is added until it reads.
    if (!detail.data || stopAtRefusal(starter.current)) return;
    try {
      const result = await apply.mutateAsync({
        templateId: STARTER_ID,
        locale,
        overrides: targetOverrides(detail.data, targets),
      });
      const notice = appliedNotice(result);
      notify.success(t(notice.key, { count: notice.count }));
    } catch {
      notify.error(t('onboarding.starterTemplateApplyFailed'));
      return;
    }
    await finish().catch(() => notify.error(t('toast.genericError')));
  };

  const fromScratch = () => void finish().catch(() => notify.error(t('toast.genericError')));

  return (
    <>
      <div className="onboarding__head">
        <h2 id="onboarding-step-title" className="onboarding__title">
          {t('onboarding.budgetTitle')}
        </h2>
        <p className="onboarding__sub">{t('onboarding.budgetDescription')}</p>
      </div>

      {detail.isPending ? (
        <>
          <p className="onboarding__sub">{t('onboarding.starterTemplateLoading')}</p>
          <Skeleton rows={4} />
        </>
      ) : detail.isError || !detail.data ? (
        <Alert variant="caution">{t('onboarding.starterTemplateUnavailable')}</Alert>
      ) : (
        <div ref={starter} className="onboarding__starter">
          <h3 className="onboarding__starter-title">{t('onboarding.starterTemplateTitle')}</h3>
          <p className="onboarding__sub">{t('onboarding.starterTemplateDescription')}</p>
          <div className="onboarding__starter-groups">
            {detail.data.groups.map((group, g) => (
              <fieldset key={group.name} className="onboarding__starter-group">
                <legend className="onboarding__name">{group.name}</legend>
                {group.categories.length === 0 ? (
                  <p className="onboarding__sub">{t('onboarding.groupEmpty')}</p>
                ) : (
                  group.categories.map((category, c) => {
                    const key = targetKey(g, c);
                    return (
                      <label key={category.name} className="onboarding__starter-row">
                        <span>{category.name}</span>
                        <MoneyInput
                          className="onboarding__starter-input"
                          aria-label={t('onboarding.starterTemplateTargetLabel', { name: category.name })}
                          value={targets.get(key) ?? 0}
                          onChange={(cents) => setEdited(new Map(targets).set(key, cents))}
                        />
                      </label>
                    );
                  })
                )}
              </fieldset>
            ))}
          </div>
          <p className="onboarding__sub">{t('onboarding.starterTemplateEditableNote')}</p>
        </div>
      )}

      <div className="onboarding__choices">
        {detail.data && (
          <Button disabled={busy} onClick={() => void applyStarter()}>
            {apply.isPending ? t('onboarding.starterTemplateConfirming') : t('onboarding.starterTemplateConfirmAction')}
          </Button>
        )}
        <Button variant="outline" disabled={busy} onClick={fromScratch}>
          {t('onboarding.starterTemplateScratchAction')}
        </Button>
        <span className="onboarding__sub">{t('onboarding.starterTemplateScratchHint')}</span>
      </div>
    </>
  );
}
