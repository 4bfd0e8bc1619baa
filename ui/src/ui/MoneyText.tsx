import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatMoney, type SignMode } from '../lib/format';
import { cx } from './cx';

export const DEFAULT_MASKED_LABEL = 'Amount hidden';

/** Replaces every digit by a bullet one digit wide, so the figure keeps its shape. */
export function MaskedFigure({ text, label = DEFAULT_MASKED_LABEL, className }: { text: string; label?: string; className?: string }) {
  return (
    <span className={cx('ui-masked', className)}>
      <span aria-hidden="true">
        {[...text].map((ch, i) =>
          /\d/.test(ch) ? (
            <span key={i} className="ui-masked__digit">
              •
            </span>
          ) : (
            ch
          ),
        )}
      </span>
      <span className="ui-sr-only">{label}</span>
    </span>
  );
}

/** What money components take while amounts are hidden (`useValuesHidden().maskProps`). */
export interface MaskOptions {
  masked?: boolean;
  maskedLabel?: string;
}

export interface MoneyTextProps extends MaskOptions {
  cents: number;
  currency?: string;
  /** Defaults to the interface language. */
  locale?: string;
  sign?: SignMode;
  currencyCode?: boolean;
  className?: string;
}

export function MoneyText({ cents, currency, locale, sign, currencyCode, masked, maskedLabel, className }: MoneyTextProps) {
  const { i18n } = useTranslation();
  const text = formatMoney(cents, locale ?? i18n.language ?? 'en', { currency, sign, showCode: currencyCode });
  if (masked) return <MaskedFigure text={text} label={maskedLabel} className={cx('ui-money', className)} />;
  return <span className={cx('ui-money', className)}>{text}</span>;
}

interface StatProps extends MaskOptions {
  label: ReactNode;
  /** Money text, or any node; a node that is not text masks as four digits. */
  value: ReactNode;
  caption?: ReactNode;
  className?: string;
}

function StatBase({ label, value, caption, masked, maskedLabel, className, size }: StatProps & { size: 'stat' | 'sub' }) {
  let shown: ReactNode = value;
  if (masked) shown = <MaskedFigure text={typeof value === 'string' ? value : '0000'} label={maskedLabel} />;
  return (
    <div className={cx('ui-stat', size === 'sub' && 'ui-stat--sub', className)}>
      <div className="ui-stat__label">{label}</div>
      <div className="ui-stat__value ui-money">{shown}</div>
      {caption != null && <div className="ui-stat__caption">{caption}</div>}
    </div>
  );
}

export const Stat = (props: StatProps) => <StatBase {...props} size="stat" />;
export const SubStat = (props: StatProps) => <StatBase {...props} size="sub" />;
