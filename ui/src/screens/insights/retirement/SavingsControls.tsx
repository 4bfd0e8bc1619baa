import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney } from '../../../lib/format';
import { useAmountMasks } from '../../../theme/valuesHidden';
import { Button, PillTabs, Slider } from '../../../ui';
import { SAVINGS_STEP_CENTS, type HorizonZoom } from './engine';

const ZOOMS: readonly HorizonZoom[] = ['6y', '12y', '30y'];
const LARGE_STEP_CENTS = 25_000;

interface Props {
  anchor: number;
  defaultAnchor: number;
  exploring: boolean;
  onAnchor: (cents: number) => void;
  onReset: () => void;
  zoom: HorizonZoom;
  onZoom: (zoom: HorizonZoom) => void;
}

/** The monthly savings to explore and how far ahead the columns reach. */
export function SavingsControls({ anchor, defaultAnchor, exploring, onAnchor, onReset, zoom, onZoom }: Props) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const max = Math.max(2 * defaultAnchor, 20_000);
  const shown = masks.inSentence(formatMoney(anchor, language));

  return (
    <div className="retirement-controls">
      <div className="retirement-controls__savings">
        <div className="retirement-controls__label">
          <span id="retirement-anchor-label">{t('retirement.anchorLabel')}</span>
          <strong className="ui-money">{shown}</strong>
          {exploring && (
            <Button variant="link" size="sm" onClick={onReset}>
              {t('retirement.anchorReset')}
            </Button>
          )}
        </div>
        <Slider
          label={t('retirement.anchorLabel')}
          valueText={shown}
          min={0}
          max={max}
          step={SAVINGS_STEP_CENTS}
          onKeyDownCapture={(event) => {
            // Page keys and Shift with an arrow move by 25,000.
            const up = event.key === 'PageUp' || (event.shiftKey && (event.key === 'ArrowUp' || event.key === 'ArrowRight'));
            const down = event.key === 'PageDown' || (event.shiftKey && (event.key === 'ArrowDown' || event.key === 'ArrowLeft'));
            if (!up && !down) return;
            event.preventDefault();
            event.stopPropagation();
            onAnchor(Math.min(max, Math.max(0, anchor + (up ? LARGE_STEP_CENTS : -LARGE_STEP_CENTS))));
          }}
          value={Math.min(anchor, max)}
          onValueChange={onAnchor}
        />
      </div>
      <PillTabs
        label={t('retirement.horizonLabel')}
        options={ZOOMS}
        labels={{ '6y': t('retirement.horizonNext6'), '12y': t('retirement.horizonNext12'), '30y': t('retirement.horizonNext30') }}
        value={zoom}
        onChange={onZoom}
      />
    </div>
  );
}
