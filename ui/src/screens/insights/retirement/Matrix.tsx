import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatNumber } from '../../../lib/format';
import { useAmountMasks } from '../../../theme/valuesHidden';
import { Badge, cx, InfoTip, MaskedFigure, MoneyText } from '../../../ui';
import { useValuesHidden } from '../../../theme/valuesHidden';
import { CURRENT_PACE_ROW, type RetirementMatrix } from './engine';

interface Props {
  matrix: RetirementMatrix;
  age: number;
  exploring: boolean;
}

/** Large figures in whole dollars: "$218,355", "218 355 $". */
function wholeDollars(cents: number, language: string): string {
  return formatNumber(Math.round(cents / 100), language, {
    style: 'currency',
    currency: 'CAD',
    currencyDisplay: 'narrowSymbol',
    maximumFractionDigits: 0,
  });
}

/** Monthly savings by retirement age: what the investments reach, in today's dollars, coloured by how it compares. */
export function Matrix({ matrix, age, exploring }: Props) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const horizons = matrix.rows[0]?.map((cell) => cell.years) ?? [];

  return (
    <div className="retirement-matrix">
      <table className="retirement-matrix__table">
        <caption className="retirement-matrix__caption">
          {t('retirement.matrixLegend')}{' '}
          <InfoTip label={t('retirement.todaysDollarsInfoAria')}>{t('retirement.todaysDollarsInfoPlain')}</InfoTip>
        </caption>
        <thead>
          <tr>
            <th scope="col" className="retirement-matrix__corner">
              {t('retirement.monthlySavings')}
            </th>
            {horizons.map((years, col) => (
              <th key={years} scope="col">
                <div className="retirement-matrix__age">{t('retirement.columnAge', { age: age + years })}</div>
                <div className="retirement-matrix__need">
                  {t('retirement.nestEggNeeded', {
                    amount: masks.inSentence(wholeDollars(matrix.columnNestEggTodayCents[col] ?? 0, language)),
                  })}
                  <InfoTip label={t('retirement.nestEggFutureDetailAria')}>
                    {t('retirement.nestEggFutureDetail', {
                      amount: masks.inSentence(wholeDollars(matrix.columnNestEggCents[col] ?? 0, language)),
                    })}
                  </InfoTip>
                </div>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {matrix.rows.map((row, index) => {
            const pace = index === CURRENT_PACE_ROW;
            return (
              <tr key={index} className={cx(pace && 'is-pace')}>
                <th scope="row">
                  <MoneyText cents={matrix.tiersMonthlyCents[index] ?? 0} {...maskProps} />
                  {pace && (
                    <Badge variant="brand" className="retirement-matrix__pace">
                      {exploring ? t('retirement.exploringPace') : t('retirement.currentPace')}
                    </Badge>
                  )}
                </th>
                {row.map((cell) => (
                  <td key={cell.years} className={cx('retirement-matrix__cell', `is-${cell.status}`)} data-status={cell.status}>
                    {maskProps.masked ? (
                      <MaskedFigure text={wholeDollars(cell.projectedValueTodayCents, language)} label={maskProps.maskedLabel} />
                    ) : (
                      wholeDollars(cell.projectedValueTodayCents, language)
                    )}
                    <span className="ui-sr-only"> ({t(`retirement.status.${cell.status}`)})</span>
                  </td>
                ))}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
