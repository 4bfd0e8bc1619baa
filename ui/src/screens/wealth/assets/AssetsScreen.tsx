import { Link } from '@tanstack/react-router';
import { useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatRelativeAge } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useAssets, useDeleteAsset } from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { PassiveAsset } from '../../../types';
import {
  Alert,
  Button,
  Card,
  CardContent,
  chartColourAt,
  ChartDot,
  ConfirmDialog,
  EmptyState,
  MoneyText,
  ShareBar,
  Skeleton,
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
import '../shared/screen.css';
import { AssetDialog } from './AssetDialog';
import { assetTypeLabel, totalsByType } from './model';
import './assets.css';

type Open = { kind: 'asset'; asset: PassiveAsset | null } | { kind: 'delete'; asset: PassiveAsset };

/** What the household owns outside its accounts, each with a value set by hand. */
export function AssetsScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const assets = useAssets();
  const remove = useDeleteAsset();
  const [open, setOpen] = useState<Open | null>(null);
  const close = () => setOpen(null);
  const add = () => setOpen({ kind: 'asset', asset: null });

  const list = assets.data ?? [];
  const total = list.reduce((sum, a) => sum + a.value_cents, 0);
  const byType = totalsByType(list);
  const stop = (e: MouseEvent, then: () => void) => {
    e.preventDefault();
    e.stopPropagation();
    then();
  };

  const confirmDelete = (asset: PassiveAsset) =>
    remove.mutate(
      { id: asset.id },
      {
        onSuccess: () => {
          notify.success(t('toast.deleteSuccess'));
          close();
        },
        onError: () => notify.error(t('toast.deleteFailed')),
      },
    );

  return (
    <div className="screen screen--padded wealth-screen">
      <PageHeader
        title={t('nav.whatYouOwn')}
        subtitle={t('assets.subtitle')}
        actions={
          <>
            {list.length > 0 && (
              <Button variant="outline" asChild>
                <Link to="/wealth/net-worth">{t('assets.viewNetWorth')}</Link>
              </Button>
            )}
            <Button onClick={add}>{t('assets.addAsset')}</Button>
          </>
        }
      />

      {assets.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {assets.isPending ? (
        <Skeleton rows={4} />
      ) : list.length === 0 ? (
        !assets.isError && (
          <EmptyState
            title={t('assets.emptyTitle')}
            description={t('assets.emptyDescription')}
            action={<Button onClick={add}>{t('assets.addAsset')}</Button>}
          />
        )
      ) : (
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
                {list.map((asset) => (
                  <TableRow
                    key={asset.id}
                    aria-label={t('assets.editAsset_action', { name: asset.name })}
                    onActivate={() => setOpen({ kind: 'asset', asset })}
                  >
                    <TableCell className="wealth-name">{asset.name}</TableCell>
                    <TableCell dim>{t(assetTypeLabel(asset.asset_type))}</TableCell>
                    <TableCell dim>{formatRelativeAge(asset.updated_at, language)}</TableCell>
                    <TableCell numeric>
                      <MoneyText cents={asset.value_cents} {...maskProps} />
                    </TableCell>
                    <TableCell className="wealth-actions">
                      <Button
                        variant="ghost"
                        size="sm"
                        aria-label={t('assets.editAsset_action', { name: asset.name })}
                        onClick={(e) => stop(e, () => setOpen({ kind: 'asset', asset }))}
                      >
                        {t('assets.editAsset')}
                      </Button>
                      <Button
                        variant="ghost"
                        size="sm"
                        aria-label={t('assets.deleteAsset_action', { name: asset.name })}
                        onClick={(e) => stop(e, () => setOpen({ kind: 'delete', asset }))}
                      >
                        {t('common.delete')}
                      </Button>
                    </TableCell>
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
      )}

      {open?.kind === 'asset' && (
        <AssetDialog asset={open.asset} onClose={close} onDelete={(asset) => setOpen({ kind: 'delete', asset })} />
      )}
      <ConfirmDialog
        open={open?.kind === 'delete'}
        title={t('assets.deleteAsset')}
        description={
          open?.kind === 'delete' ? `${t('assets.confirmDelete', { name: open.asset.name })} ${t('accounts.cannotBeUndone')}` : ''
        }
        confirmLabel={t('assets.deleteAsset')}
        busy={remove.isPending}
        onConfirm={() => open?.kind === 'delete' && confirmDelete(open.asset)}
        onCancel={close}
      />
    </div>
  );
}
