import { useState, type KeyboardEvent } from 'react';
import { useElementWidth } from '../../../lib/useElementWidth';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatShortMonthYear } from '../../../lib/format';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import { ChartTable, MoneyText } from '../../../ui';
import { formatAxisDollars } from '../shared/insights';
import { labelStep, projectionChartDomain, type ProjectionPoint } from './engine';

const HEIGHT = 240;
const PAD = { top: 12, right: 12, bottom: 28, left: 72 };
const TICKS = 5;
/** How far (px) the label before the last month must stand from it to be drawn. */
const LAST_LABEL_ROOM = 72;
/** How far (px) apart two month labels stand at least ("sept. ’27" is about 50 px wide). */
const LABEL_ROOM = 64;


/** The gain from today of each month as an area, with the month's figures under the pointer. */
export function ProjectionChart({ points }: { points: ProjectionPoint[] }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const [box, width] = useElementWidth<HTMLElement>(720, 320);
  const [active, setActive] = useState<number | null>(null);

  const start = points[0]?.total_cents ?? 0;
  const gains = points.map((p) => p.total_cents - start);
  const [lo, hi] = projectionChartDomain(gains, start);
  const compact = Math.max(...gains.map(Math.abs), 0) >= 1_000_000;
  const tick = (cents: number) => masks.axisTick(formatAxisDollars(cents, language, compact));

  const plotW = width - PAD.left - PAD.right;
  const plotH = HEIGHT - PAD.top - PAD.bottom;
  const x = (i: number) => PAD.left + (points.length > 1 ? (i / (points.length - 1)) * plotW : plotW / 2);
  const y = (v: number) => PAD.top + (hi === lo ? plotH / 2 : ((hi - v) / (hi - lo)) * plotH);
  const zero = y(Math.min(Math.max(0, lo), hi));
  const line = gains.map((g, i) => `${i === 0 ? 'M' : 'L'}${x(i).toFixed(1)},${y(g).toFixed(1)}`).join(' ');
  const area = `${line} L${x(points.length - 1).toFixed(1)},${zero.toFixed(1)} L${x(0).toFixed(1)},${zero.toFixed(1)} Z`;
  const every = labelStep(points.length, plotW, LABEL_ROOM);
  // The last month's label ends at the plot's edge: in a narrow chart the label before it would run
  // into it, so that one is left out.
  const last = points.length - 1;
  const crowdsLast = (i: number) => i !== last && last % every === 0 && x(last) - x(i) < LAST_LABEL_ROOM;
  const ticks = Array.from({ length: TICKS }, (_, k) => lo + ((hi - lo) * k) / (TICKS - 1));

  const pick = (clientX: number, rect: DOMRect) => {
    const ratio = (clientX - rect.left - (PAD.left * rect.width) / width) / ((plotW * rect.width) / width);
    setActive(Math.min(points.length - 1, Math.max(0, Math.round(ratio * (points.length - 1)))));
  };
  const onKey = (event: KeyboardEvent<SVGSVGElement>) => {
    const step = { ArrowRight: 1, ArrowLeft: -1, Home: -points.length, End: points.length }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    setActive((a) => Math.min(points.length - 1, Math.max(0, (a ?? 0) + step)));
  };
  const shown = active !== null ? points[active] : null;

  return (
    <figure className="projection-chart" ref={box}>
      <figcaption className="projection-chart__title">{t('projection.growthFromToday')}</figcaption>
      <svg
        role="img"
        aria-label={t('projection.growthFromToday')}
        tabIndex={0}
        width={width}
        height={HEIGHT}
        viewBox={`0 0 ${width} ${HEIGHT}`}
        onPointerMove={(e) => pick(e.clientX, e.currentTarget.getBoundingClientRect())}
        onPointerLeave={() => setActive(null)}
        onBlur={() => setActive(null)}
        onKeyDown={onKey}
      >
        {ticks.map((v) => (
          <g key={v} className="projection-chart__tick">
            <line x1={PAD.left} x2={width - PAD.right} y1={y(v)} y2={y(v)} />
            <text x={PAD.left - 8} y={y(v)} dy="0.32em" textAnchor="end">
              {tick(v)}
            </text>
          </g>
        ))}
        <path className="projection-chart__area" d={area} />
        <path className="projection-chart__line" d={line} />
        {points.map((p, i) =>
          i % every === 0 && !crowdsLast(i) ? (
            <text
              key={p.month}
              className="projection-chart__month"
              x={x(i)}
              y={HEIGHT - 8}
              textAnchor={i === points.length - 1 && points.length > 1 ? 'end' : 'middle'}
            >
              {formatShortMonthYear(p.date, language)}
            </text>
          ) : null,
        )}
        {shown && active !== null && (
          <g className="projection-chart__pointer">
            <line x1={x(active)} x2={x(active)} y1={PAD.top} y2={PAD.top + plotH} />
            <circle cx={x(active)} cy={y(gains[active] ?? 0)} r={4} />
          </g>
        )}
      </svg>
      {shown && active !== null && (
        <div className="projection-chart__detail" aria-live="polite">
          <strong>{formatShortMonthYear(shown.date, language)}</strong>
          <span>
            {t('projection.projectedNetWorth')}: <MoneyText cents={shown.total_cents} {...maskProps} />
          </span>
          <span>
            {t('projection.gainFromToday')}: <MoneyText cents={gains[active] ?? 0} sign="always" {...maskProps} />
          </span>
          <span>
            {t('projection.gainFromExistingInvestments')}:{' '}
            <MoneyText cents={shown.investment_gain_cents} sign="always" {...maskProps} />
          </span>
        </div>
      )}
      <ChartTable
        caption={t('projection.chartTableCaption')}
        columns={[t('insights.chartColMonth'), t('projection.projectedNetWorth'), t('projection.gainFromToday')]}
        rows={points.map((p, i) => ({
          key: p.month,
          label: formatShortMonthYear(p.date, language),
          cells: [
            masks.inSentence(formatMoney(p.total_cents, language)),
            masks.inSentence(formatMoney(gains[i] ?? 0, language, { sign: 'always' })),
          ],
        }))}
      />
    </figure>
  );
}
