// Small charts drawn with plain elements: bars are boxes sized in percent, the
// sparkline one SVG path. Colours come from the theme's chart tokens, so both
// themes follow without code. Every chart is hidden from assistive technology;
// the screen that draws it also gives the figures as a table for screen readers
// (`ChartTable`, below).

import { useLayoutEffect, useRef, useState, type CSSProperties, type Key, type ReactNode } from 'react';
import { cx } from './cx';
import { refitOnResize } from './refit';
import './charts.css';

/** A chart colour: "brand" or the theme's `--chart-1` .. `--chart-8`. */
export type ChartColour = 'brand' | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

export function chartColour(colour: ChartColour): string {
  return colour === 'brand' ? 'var(--brand)' : `var(--chart-${colour})`;
}

/** The chart colour of position `index` (0-based) among eight, repeating. */
export function chartColourAt(index: number): ChartColour {
  return ((((index % 8) + 8) % 8) + 1) as ChartColour;
}

/**
 * Axis ticks from 0 to a round figure at or above `max`: about four steps of
 * 1, 2, 2.5 or 5 times a power of ten. A max of 0 or less gives [0, 1].
 */
export function niceTicks(max: number, steps = 4): number[] {
  if (!(max > 0) || !Number.isFinite(max)) return [0, 1];
  const rough = max / steps;
  const power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= rough) ?? 10 * power;
  const count = Math.max(1, Math.ceil(max / step - 1e-9));
  return Array.from({ length: count + 1 }, (_, i) => i * step);
}

export interface BarDatum {
  key: string;
  /** Under the bar. */
  label: string;
  value: number;
  colour?: ChartColour;
  /** Shown above the bar while the pointer rests on it. */
  tooltip?: ReactNode;
}

export interface BarChartProps {
  data: readonly BarDatum[];
  /** The text of an axis value (the same unit as the data). */
  formatTick: (value: number) => string;
  height?: number;
  className?: string;
}

/** The least room (px) between two labels under the bars. */
const LABEL_GAP = 12;

/**
 * Which of `count` labels `widest` px wide, one every `pitch` px, are drawn so that none runs into
 * the next: every one, or every second, third... counted back from the last.
 */
export function labelShown(index: number, count: number, widest: number, pitch: number): boolean {
  const every = pitch > 0 ? Math.max(1, Math.ceil((widest + LABEL_GAP) / pitch)) : 1;
  return (count - 1 - index) % every === 0;
}

/**
 * Vertical bars over a value axis from zero; negative values are drawn as zero. The labels under
 * the bars are measured: when they would run into each other (long month names, a narrow chart),
 * every second or third is drawn, always the last.
 */
export function BarChart({ data, formatTick, height = 200, className }: BarChartProps) {
  const [hovered, setHovered] = useState<string | null>(null);
  const bars = useRef<HTMLDivElement>(null);
  const [room, setRoom] = useState({ widest: 0, pitch: 0 });
  const labels = data.map((d) => d.label).join('\n');
  useLayoutEffect(() => {
    const box = bars.current;
    if (!box) return;
    const fit = () => {
      const slots = box.querySelectorAll('.ui-bar-chart__slot');
      const texts = [...box.querySelectorAll('.ui-bar-chart__label-text')];
      const widest = Math.ceil(Math.max(0, ...texts.map((t) => t.getBoundingClientRect().width)));
      const pitch = slots.length > 1 ? Math.floor(slots[1]!.getBoundingClientRect().left - slots[0]!.getBoundingClientRect().left) : 0;
      setRoom((was) => (was.widest === widest && was.pitch === pitch ? was : { widest, pitch }));
    };
    return refitOnResize(box, fit);
  }, [labels]);
  const ticks = niceTicks(Math.max(0, ...data.map((d) => d.value)));
  const top = ticks[ticks.length - 1]!;
  const style = { '--chart-height': `${height}px` } as CSSProperties;
  return (
    <div className={cx('ui-bar-chart', className)} style={style} aria-hidden="true">
      <div className="ui-bar-chart__axis">
        {ticks
          .slice()
          .reverse()
          .map((tick) => (
            <span key={tick} className="ui-bar-chart__tick">
              {formatTick(tick)}
            </span>
          ))}
      </div>
      <div className="ui-bar-chart__plot">
        {ticks.map((tick) => (
          <span key={tick} className="ui-bar-chart__grid" style={{ bottom: `${(tick / top) * 100}%` }} />
        ))}
        <div className="ui-bar-chart__bars" ref={bars}>
          {data.map((d, i) => (
            <div
              key={d.key}
              className="ui-bar-chart__slot"
              onPointerEnter={() => setHovered(d.key)}
              onPointerLeave={() => setHovered((h) => (h === d.key ? null : h))}
            >
              <div className="ui-bar-chart__column">
                <div
                  className="ui-bar-chart__bar"
                  data-colour={d.colour ?? 1}
                  style={{
                    height: `${(Math.max(0, d.value) / top) * 100}%`,
                    background: chartColour(d.colour ?? 1),
                  }}
                />
                {hovered === d.key && d.tooltip != null && <div className="ui-bar-chart__tooltip">{d.tooltip}</div>}
              </div>
              <span
                className={cx('ui-bar-chart__label', !labelShown(i, data.length, room.widest, room.pitch) && 'is-hidden')}
              >
                <span className="ui-bar-chart__label-text">{d.label}</span>
              </span>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

export interface ShareSegment {
  key: string;
  value: number;
  colour: ChartColour;
}

/** One bar split into segments side by side, each as wide as its share; a segment is never narrower than `minValue`. */
export function ShareBar({ segments, minValue = 1, className }: { segments: readonly ShareSegment[]; minValue?: number; className?: string }) {
  const widths = segments.map((s) => Math.max(minValue, s.value));
  const total = widths.reduce((a, b) => a + b, 0) || 1;
  return (
    <div className={cx('ui-share-bar', className)} aria-hidden="true">
      {segments.map((s, i) => (
        <span
          key={s.key}
          className="ui-share-bar__segment"
          style={{ width: `${(widths[i]! / total) * 100}%`, background: chartColour(s.colour) }}
        />
      ))}
    </div>
  );
}

/** A dot of a chart colour, beside a name in a legend or a table. */
export function ChartDot({ colour, className }: { colour: ChartColour; className?: string }) {
  return <span className={cx('ui-chart-dot', className)} style={{ background: chartColour(colour) }} aria-hidden="true" />;
}

/** A line through the values, scaled to the box; one value draws a flat line. */
export function Sparkline({ values, className }: { values: readonly number[]; className?: string }) {
  if (values.length === 0) return null;
  const min = Math.min(...values);
  const max = Math.max(...values);
  const span = max - min || 1;
  const width = 100;
  const height = 32;
  const points = (values.length === 1 ? [values[0]!, values[0]!] : values).map((v, i, all) => {
    const x = (i / (all.length - 1)) * width;
    const y = max === min ? height / 2 : height - 2 - ((v - min) / span) * (height - 4);
    return `${x.toFixed(2)},${y.toFixed(2)}`;
  });
  return (
    <svg className={cx('ui-sparkline', className)} viewBox={`0 0 ${width} ${height}`} preserveAspectRatio="none" aria-hidden="true" focusable="false">
      <polyline points={points.join(' ')} fill="none" stroke="var(--brand)" strokeWidth="2" vectorEffect="non-scaling-stroke" strokeLinejoin="round" />
    </svg>
  );
}

/** One row of a chart's table: its heading cell (a month, a date) and its figures. */
export interface ChartTableRow {
  key: Key;
  label: ReactNode;
  cells: readonly ReactNode[];
}

/**
 * A chart's figures as a table that only screen readers meet: the caption, one heading per
 * column (the row headings' own first), then a row per point.
 */
export function ChartTable({ caption, columns, rows }: { caption: string; columns: readonly string[]; rows: readonly ChartTableRow[] }) {
  return (
    // A table ignores a height, so a clipped box around it keeps it out of the layout.
    <div className="ui-sr-only">
      <table>
        <caption>{caption}</caption>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column} scope="col">
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key}>
              <th scope="row">{row.label}</th>
              {row.cells.map((cell, i) => (
                <td key={i}>{cell}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
