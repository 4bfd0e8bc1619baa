import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatRelativeAge } from '../../../lib/format';
import { useAssets, useDeleteAsset } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { PassiveAsset } from '../../../types';
import {
  Card,
  CardContent,
  chartColourAt,
  ChartDot,
  MoneyText,
  ShareBar,
  Stat,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableFooter,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { RecordsScreen, RowActionsCell, type RecordActions } from '../shared/RecordsScreen';
import { AssetDialog } from './AssetDialog';
import { assetTypeLabel, totalsByType } from './model';
import './assets.css';

/** What the household owns outside its accounts, each with a value set by hand. */
export function AssetsScreen() {
  const { t } = useTranslation();
  const assets = useAssets();
  const remove = useDeleteAsset();

  return (
    <RecordsScreen
      title={t('nav.whatYouOwn')}
      subtitle={t('assets.subtitle')}
      records={assets}
      addLabel={t('assets.addAsset')}
      viewNetWorthLabel={t('assets.viewNetWorth')}
      emptyTitle={t('assets.emptyTitle')}
      emptyDescription={t('assets.emptyDescription')}
      deleteLabel={t('assets.deleteAsset')}
      confirmDelete={(asset) => t('assets.confirmDelete', { name: asset.name })}
      remove={remove}
      form={(asset, props) => <AssetDialog asset={asset} {...props} />}
    >
      {(list, actions) => <AssetsList assets={list} actions={actions} />}
    </RecordsScreen>
  );
}

/** The total with its split by type, and the table. */
function AssetsList({ assets, actions }: { assets: PassiveAsset[]; actions: RecordActions<PassiveAsset> }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const total = assets.reduce((sum, a) => sum + a.value_cents, 0);
  const byType = totalsByType(assets);
  return (
    <>
      <Card size="sm" className="assets-summary">
        <CardContent className="assets-summary__body">
          <Stat
            label={t('assets.totalLabel')}
            value={<MoneyText cents={total} />}
            caption={t('assets.contributesToNetWorth')}
            {...maskProps}
          />
          <div className="assets-summary__breakdown">
            <ShareBar
              segments={byType.map((row, i) => ({ key: row.type, value: Math.max(0, row.cents), colour: chartColourAt(i) }))}
            />
            <ul className="assets-summary__legend" aria-label={t('assets.breakdown')}>
              {byType.map((row, i) => (
                <li key={row.type}>
                  <ChartDot colour={chartColourAt(i)} />
                  <span className="wealth-sub">{t(assetTypeLabel(row.type))}</span>
                  <MoneyText cents={row.cents} {...maskProps} />
                </li>
              ))}
            </ul>
          </div>
        </CardContent>
      </Card>

      <TableContainer>
        <Table className="wealth-table">
          <caption className="ui-sr-only">{t('nav.whatYouOwn')}</caption>
          <TableHeader>
            <TableRow>
              <TableHead>{t('assets.colAsset')}</TableHead>
              <TableHead>{t('common.type')}</TableHead>
              <TableHead>{t('assets.colUpdated')}</TableHead>
              <TableHead numeric>{t('assets.colValue')}</TableHead>
              <TableHead className="wealth-actions">
                <span className="ui-sr-only">{t('assets.colActions')}</span>
              </TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {assets.map((asset) => (
              <TableRow
                key={asset.id}
                aria-label={t('assets.editAsset_action', { name: asset.name })}
                onActivate={() => actions.edit(asset)}
              >
                <TableCell className="wealth-name">{asset.name}</TableCell>
                <TableCell dim>{t(assetTypeLabel(asset.asset_type))}</TableCell>
                <TableCell dim>{formatRelativeAge(asset.updated_at, language)}</TableCell>
                <TableCell numeric>
                  <MoneyText cents={asset.value_cents} {...maskProps} />
                </TableCell>
                <RowActionsCell
                  editText={t('assets.editAsset')}
                  editLabel={t('assets.editAsset_action', { name: asset.name })}
                  deleteLabel={t('assets.deleteAsset_action', { name: asset.name })}
                  onEdit={() => actions.edit(asset)}
                  onDelete={() => actions.remove(asset)}
                />
              </TableRow>
            ))}
          </TableBody>
          <TableFooter>
            <TableRow>
              <TableCell colSpan={3}>{t('assets.totalLabel')}</TableCell>
              <TableCell numeric>
                <MoneyText cents={total} {...maskProps} />
              </TableCell>
              <TableCell />
            </TableRow>
          </TableFooter>
        </Table>
      </TableContainer>
    </>
  );
}
