import { useState } from 'react';
import { useElementWidth } from '../../../lib/useElementWidth';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatCompactMoney, formatMoney, formatMonthDay, formatMonthDayShortYear } from '../../../lib/format';
import { useAmountMasks } from '../../../theme/valuesHidden';
import type { NetWorthSnapshot } from '../../../types';
import { ChartTable } from '../../../ui';
import { axisDates, chartDomain, dayNumber, spansYears } from './model';

const HEIGHT = 220;
const PAD = { top: 12, right: 16, bottom: 28, left: 64 };
const TICKS = 4;

/**
 * The day totals as a line with its area. The drawing is hidden from screen
 * readers; the same figures follow in a table for them.
 */
export function HistoryChart({ points }: { points: readonly NetWorthSnapshot[] }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const [box, width] = useElementWidth<HTMLDivElement>(720, 280);
  const [active, setActive] = useState<number | null>(null);

  const values = points.map((p) => p.total_cents);
  const withYear = spansYears(points.map((p) => p.snapshot_date));
  const dateLabel = (date: string) => (withYear ? formatMonthDayShortYear(date, language) : formatMonthDay(date, language));
  const [lo, hi] = chartDomain(values);
  const plotW = width - PAD.left - PAD.right;
  const plotH = HEIGHT - PAD.top - PAD.bottom;
  // Time runs left to right in days, so days with many changes take no more room than quiet ones.
  const days = points.map((p) => dayNumber(p.snapshot_date));
  const first = days[0] ?? 0;
  const span = (days[days.length - 1] ?? first) - first;
  const xOfDay = (day: number) => PAD.left + (span > 0 ? ((day - first) / span) * plotW : plotW / 2);
  const x = (i: number) => xOfDay(days[i] ?? first);
  const y = (v: number) => PAD.top + ((hi - v) / (hi - lo)) * plotH;
  const base = y(Math.min(Math.max(0, lo), hi));
  const line = values.map((v, i) => `${i === 0 ? 'M' : 'L'}${x(i).toFixed(1)},${y(v).toFixed(1)}`).join(' ');
  const area =
    points.length > 1
      ? `${line} L${x(points.length - 1).toFixed(1)},${base.toFixed(1)} L${x(0).toFixed(1)},${base.toFixed(1)} Z`
      : '';
  const ticks = Array.from({ length: TICKS }, (_, k) => lo + ((hi - lo) * k) / (TICKS - 1));
  const labels =
    points.length > 0
      ? axisDates(points[0]!.snapshot_date, points[points.length - 1]!.snapshot_date, Math.max(2, Math.floor(plotW / (withYear ? 130 : 90))))
      : [];

  /** The point whose day lies nearest the pointer. */
  const pick = (clientX: number, rect: DOMRect) => {
    if (points.length === 0) return;
    const scale = rect.width / width;
    const day = first + ((clientX - rect.left - PAD.left * scale) / (plotW * scale)) * span;
    let best = 0;
    for (let i = 1; i < days.length; i++) if (Math.abs(days[i]! - day) < Math.abs(days[best]! - day)) best = i;
    setActive(best);
  };
  const shown = active !== null ? points[active] : undefined;

  return (
    <div className="net-worth-chart" ref={box}>
      <div className="net-worth-chart__plot" aria-hidden="true">
        <svg
          width={width}
          height={HEIGHT}
          viewBox={`0 0 ${width} ${HEIGHT}`}
          focusable="false"
          onPointerMove={(e) => pick(e.clientX, e.currentTarget.getBoundingClientRect())}
          onPointerLeave={() => setActive(null)}
        >
          {ticks.map((v) => (
            <g key={v} className="net-worth-chart__tick">
              <line x1={PAD.left} x2={width - PAD.right} y1={y(v)} y2={y(v)} />
              <text x={PAD.left - 8} y={y(v)} dy="0.32em" textAnchor="end">
                {masks.axisTick(formatCompactMoney(v, language))}
              </text>
            </g>
          ))}
          {area && <path className="net-worth-chart__area" d={area} />}
          {points.length > 1 && <path className="net-worth-chart__line" d={line} />}
          {points.length === 1 && <circle className="net-worth-chart__dot" cx={x(0)} cy={y(values[0]!)} r={4} />}
          {labels.map((date, k) => (
            <text
              key={date}
              className="net-worth-chart__date"
              x={xOfDay(dayNumber(date))}
              y={HEIGHT - 8}
              textAnchor={labels.length === 1 ? 'middle' : k === 0 ? 'start' : k === labels.length - 1 ? 'end' : 'middle'}
            >
              {dateLabel(date)}
            </text>
          ))}
          {shown && active !== null && (
            <g className="net-worth-chart__pointer">
              <line x1={x(active)} x2={x(active)} y1={PAD.top} y2={PAD.top + plotH} />
              <circle cx={x(active)} cy={y(shown.total_cents)} r={4} />
            </g>
          )}
        </svg>
        {shown && active !== null && (
          <div
            className="net-worth-chart__tooltip"
            style={{ left: `${(x(active) / width) * 100}%`, top: `${(y(shown.total_cents) / HEIGHT) * 100}%` }}
          >
            <strong>{dateLabel(shown.snapshot_date)}</strong>
            <span>{masks.inSentence(formatMoney(shown.total_cents, language))}</span>
          </div>
        )}
      </div>
      <ChartTable
        caption={t('netWorth.trend.tableCaption')}
        columns={[t('netWorth.trend.colDate'), t('netWorth.trend.colTotal')]}
        rows={points.map((p) => ({
          key: p.snapshot_date,
          label: formatMonthDayShortYear(p.snapshot_date, language),
          cells: [masks.inSentence(formatMoney(p.total_cents, language))],
        }))}
      />
    </div>
  );
}
