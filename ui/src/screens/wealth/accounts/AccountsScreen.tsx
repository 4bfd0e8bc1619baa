import { Link } from '@tanstack/react-router';
import { useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatRelativeAge } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useAccountEarmarks, useAccounts, useDeleteAccount } from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { Account } from '../../../types';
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
  Skeleton,
  SubStat,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import '../shared/screen.css';
import { AccountDialog } from './AccountDialog';
import { ACCOUNT_TYPE_LABEL, deleteRefusalText, groupAccounts, positionsByCurrency, shownBalance } from './model';
import './accounts.css';

type Open = { kind: 'account'; account: Account | null } | { kind: 'delete'; account: Account };

/** Where the household's money is and what it owes: the accounts by type, with balances set by hand. */
export function AccountsScreen() {
  const { t } = useTranslation();
  const accounts = useAccounts();
  const remove = useDeleteAccount();
  const { maskProps } = useValuesHidden();
  const [open, setOpen] = useState<Open | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const close = () => setOpen(null);

  const list = accounts.data ?? [];
  const positions = positionsByCurrency(list);
  const mixed = positions.length > 1;
  const add = () => setOpen({ kind: 'account', account: null });

  const confirmDelete = (account: Account) => {
    setRefusal(null);
    remove.mutate(
      { id: account.id },
      {
        onSuccess: () => {
          notify.success(t('toast.deleteSuccess'));
          close();
        },
        onError: (raw) => {
          close();
          setRefusal(deleteRefusalText(raw, t, t('toast.deleteFailed')));
        },
      },
    );
  };

  return (
    <div className="screen screen--padded wealth-screen">
      <PageHeader
        title={t('nav.accounts')}
        subtitle={t('accounts.subtitle')}
        actions={
          <>
            {list.length > 0 && (
              <Button variant="outline" asChild>
                <Link to="/wealth/net-worth">{t('accounts.viewNetWorth')}</Link>
              </Button>
            )}
            <Button onClick={add}>{t('accounts.addAccount')}</Button>
          </>
        }
      />

      {accounts.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}
      {refusal && (
        <Alert variant="over" className="wealth-refusal">
          <span>{refusal}</span>
          <Button variant="link" size="sm" onClick={() => setRefusal(null)}>
            {t('accounts.dismiss')}
          </Button>
        </Alert>
      )}

      {accounts.isPending ? (
        <Skeleton rows={4} />
      ) : list.length === 0 ? (
        !accounts.isError && (
          <EmptyState
            title={t('accounts.emptyTitle')}
            description={t('accounts.emptyDescription')}
            action={<Button onClick={add}>{t('accounts.addAccount')}</Button>}
          />
        )
      ) : (
        <>
          <div className="accounts-summary">
            {positions.map((p) => (
              <Card size="sm" key={p.currency} className="accounts-summary__card">
                <CardContent className="accounts-summary__body">
                  <SubStat
                    label={t('accounts.positionInCurrency', { currency: p.currency })}
                    value={<MoneyText cents={p.totalCents} currency={p.currency} currencyCode={mixed} />}
                    {...maskProps}
                  />
                  <dl className="accounts-summary__parts">
                    <div>
                      <dt>{t('accounts.assetsTotalLabel')}</dt>
                      <dd>
                        <MoneyText cents={p.assetsCents} currency={p.currency} currencyCode={mixed} {...maskProps} />
                      </dd>
                    </div>
                    <div>
                      <dt>{t('accounts.debtTotalLabel')}</dt>
                      <dd>
                        <MoneyText cents={p.debtsCents} currency={p.currency} currencyCode={mixed} {...maskProps} />
                      </dd>
                    </div>
                  </dl>
                </CardContent>
              </Card>
            ))}
          </div>
          <p className="wealth-note accounts__note">
            {t('accounts.manualBalanceNote')}
            {mixed && ` ${t('accounts.mixedCurrencyNote')}`}
          </p>
          <AccountsTable
            accounts={list}
            showCode={mixed}
            onEdit={(account) => setOpen({ kind: 'account', account })}
            onDelete={(account) => setOpen({ kind: 'delete', account })}
          />
        </>
      )}

      {open?.kind === 'account' && (
        <AccountDialog
          account={open.account}
          onClose={close}
          onDelete={(account) => setOpen({ kind: 'delete', account })}
        />
      )}
      <ConfirmDialog
        open={open?.kind === 'delete'}
        title={t('accounts.deleteAccount')}
        description={
          open?.kind === 'delete'
            ? `${t('accounts.confirmDelete', { name: open.account.name })} ${t('accounts.cannotBeUndone')}`
            : ''
        }
        confirmLabel={t('accounts.deleteAccount')}
        busy={remove.isPending}
        onConfirm={() => open?.kind === 'delete' && confirmDelete(open.account)}
        onCancel={close}
      />
    </div>
  );
}

interface AccountsTableProps {
  accounts: Account[];
  showCode: boolean;
  onEdit: (account: Account) => void;
  onDelete: (account: Account) => void;
}

/** One table, a group of rows per account type; credit cards come last, as the debts. */
function AccountsTable({ accounts, showCode, onEdit, onDelete }: AccountsTableProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
  const stop = (e: MouseEvent, then: () => void) => {
    e.preventDefault();
    e.stopPropagation();
    then();
  };
  return (
    <TableContainer>
      <Table className="wealth-table">
        <caption className="ui-sr-only">{t('nav.accounts')}</caption>
        <TableHeader>
          <TableRow>
            <TableHead>{t('accounts.colAccount')}</TableHead>
            <TableHead>{t('accounts.colUpdated')}</TableHead>
            <TableHead numeric>{t('accounts.colBalance')}</TableHead>
            <TableHead className="wealth-actions">
              <span className="ui-sr-only">{t('accounts.colActions')}</span>
            </TableHead>
          </TableRow>
        </TableHeader>
        {groupAccounts(accounts).map((group) => (
          <TableBody key={group.type}>
            <tr className="wealth-table__group">
              <th scope="rowgroup" colSpan={4}>
                {group.type === 'credit_card'
                  ? `${t('accounts.sectionLiabilities')} · ${t(ACCOUNT_TYPE_LABEL[group.type])}`
                  : t(ACCOUNT_TYPE_LABEL[group.type])}
              </th>
            </tr>
            {group.accounts.map((account) => (
              <TableRow
                key={account.id}
                aria-label={t('accounts.editAccount_action', { name: account.name })}
                onActivate={() => onEdit(account)}
              >
                <TableCell>
                  <div className="wealth-name">{account.name}</div>
                  <div className="wealth-sub">{account.institution}</div>
                  <Earmarks account={account} />
                </TableCell>
                <TableCell dim>{formatRelativeAge(account.updated_at, language)}</TableCell>
                <TableCell numeric className={account.account_type === 'credit_card' ? 'wealth-debt' : undefined}>
                  <MoneyText
                    cents={shownBalance(account)}
                    currency={account.currency}
                    currencyCode={showCode || account.currency !== 'CAD'}
                    {...maskProps}
                  />
                </TableCell>
                <TableCell className="wealth-actions">
                  <Button
                    variant="ghost"
                    size="sm"
                    aria-label={t('accounts.editAccount_action', { name: account.name })}
                    onClick={(e) => stop(e, () => onEdit(account))}
                  >
                    {t('accounts.editAccount')}
                  </Button>
                  <Button
                    variant="ghost"
                    size="sm"
                    aria-label={t('accounts.deleteAccount_action', { name: account.name })}
                    onClick={(e) => stop(e, () => onDelete(account))}
                  >
                    {t('common.delete')}
                  </Button>
                </TableCell>
              </TableRow>
            ))}
          </TableBody>
        ))}
      </Table>
    </TableContainer>
  );
}

/** What the account holds for savings projects: the total, and on demand each project's share and the rest. */
function Earmarks({ account }: { account: Account }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const masks = useAmountMasks();
  const { maskProps } = useValuesHidden();
  const earmarks = useAccountEarmarks(account.id);
  const [expanded, setExpanded] = useState(false);
  const data = earmarks.data;
  if (!data || data.segments.length === 0) return null;
  const money = (cents: number) => formatMoney(cents, language, { currency: account.currency });
  const listId = `account-${account.id}-earmarks`;
  return (
    <div className="wealth-earmarks">
      <span className="wealth-sub">
        <MoneyText cents={data.earmarked_cents} currency={account.currency} {...maskProps} />{' '}
        {t('projects.accountEarmarkSetAsideSuffix')}
      </span>
      <Button
        variant="link"
        size="sm"
        aria-expanded={expanded}
        aria-controls={expanded ? listId : undefined}
        aria-label={`${t(expanded ? 'projects.collapseAccountBreakdown' : 'projects.expandAccountBreakdown')}: ${account.name}`}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
          setExpanded((v) => !v);
        }}
      >
        {t('accounts.breakdown')}
      </Button>
      {expanded && (
        <ul id={listId} className="wealth-earmarks__list" aria-label={t('projects.accountEarmarkShareTooltipLabel')}>
          {data.segments.map((s, i) => (
            <li key={s.project_id} title={t('projects.accountEarmarkShareTooltip', { amount: masks.inSentence(money(s.earmarked_cents)), project: s.project_name })}>
              <ChartDot colour={chartColourAt(i)} />
              <span className="wealth-earmarks__name">{s.project_name}</span>
              <MoneyText cents={s.earmarked_cents} currency={account.currency} {...maskProps} />
            </li>
          ))}
          <li>
            <span className="wealth-earmarks__dot" aria-hidden="true" />
            <span className="wealth-earmarks__name">{t('projects.accountEarmarkUnallocatedLabel')}</span>
            <MoneyText cents={data.unallocated_cents} currency={account.currency} {...maskProps} />
          </li>
        </ul>
      )}
    </div>
  );
}
