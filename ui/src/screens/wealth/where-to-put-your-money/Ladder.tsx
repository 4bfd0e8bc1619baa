import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { useAmountMasks } from '../../../theme/valuesHidden';
import type { WaterfallDetail } from '../../../types';
import { Badge, Button, Card, CardContent, CardHeader, CardTitle, cx } from '../../../ui';
import { CheckIcon } from '../../../ui/icons';
import { STEP_ORDER, reasoningValues } from './display';

/** The four priorities in order: done, where the household is, and what comes later. */
export function Ladder({ waterfall }: { waterfall: WaterfallDetail }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const [open, setOpen] = useState(false);

  return (
    <Card>
      <CardHeader>
        <CardTitle>{t('financialHealth.waterfall.orderOfOperations')}</CardTitle>
      </CardHeader>
      <CardContent>
        <ol className="where-ladder">
          {STEP_ORDER.map((step, index) => {
            const state = waterfall.completed_steps.includes(step)
              ? 'completed'
              : step === waterfall.current_step
                ? 'current'
                : 'future';
            return (
              <li key={step} className={cx('where-ladder__step', `is-${state}`)} aria-current={state === 'current' ? 'step' : undefined}>
                <span className="where-ladder__marker" aria-hidden="true">
                  {state === 'completed' ? <CheckIcon size={14} strokeWidth={3} /> : index + 1}
                </span>
                <div className="where-ladder__body">
                  <div className="where-ladder__head">
                    <span className="where-ladder__name">{t(`financialHealth.waterfall.steps.${step}`)}</span>
                    {state === 'completed' && <Badge variant="good">{t('financialHealth.waterfall.done')}</Badge>}
                    {state === 'current' && <Badge variant="brand">{t('financialHealth.waterfall.youreHere')}</Badge>}
                    {state === 'future' && <span className="ui-sr-only">{t('financialHealth.waterfall.comesLater')}</span>}
                  </div>
                  {state === 'current' && (
                    <>
                      <Button
                        variant="link"
                        size="sm"
                        className="where-ladder__why"
                        aria-expanded={open}
                        aria-controls="where-ladder-reasoning"
                        onClick={() => setOpen((o) => !o)}
                      >
                        {t('financialHealth.waterfall.whyThisFirst')}
                      </Button>
                      {open && (
                        <p id="where-ladder-reasoning" className="where-ladder__reasoning">
                          {t(
                            `financialHealth.waterfall.reasoning.${waterfall.reasoning_key}`,
                            reasoningValues(waterfall.reasoning_params, language, masks.inSentence),
                          )}
                        </p>
                      )}
                    </>
                  )}
                </div>
              </li>
            );
          })}
        </ol>
      </CardContent>
    </Card>
  );
}
