import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatMoney, formatRelativeAge } from '../../../lib/format';
import { useAccountEarmarks, useAccounts, useDeleteAccount } from '../../../shell/queries';
import { useAmountMasks, useValuesHidden } from '../../../theme/valuesHidden';
import type { Account } from '../../../types';
import {
  Button,
  Card,
  CardContent,
  chartColourAt,
  ChartDot,
  MoneyText,
  SubStat,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableHeader,
  TableRow,
} from '../../../ui';
import { RecordsScreen, RowActionsCell, type RecordActions } from '../shared/RecordsScreen';
import { AccountDialog } from './AccountDialog';
import { ACCOUNT_TYPE_LABEL, deleteRefusalText, groupAccounts, positionsByCurrency, shownBalance } from './model';
import './accounts.css';

/** Where the household's money is and what it owes: the accounts by type, with balances set by hand. */
export function AccountsScreen() {
  const { t } = useTranslation();
  const accounts = useAccounts();
  const remove = useDeleteAccount();

  return (
    <RecordsScreen
      title={t('nav.accounts')}
      subtitle={t('accounts.subtitle')}
      records={accounts}
      addLabel={t('accounts.addAccount')}
      viewNetWorthLabel={t('accounts.viewNetWorth')}
      emptyTitle={t('accounts.emptyTitle')}
      emptyDescription={t('accounts.emptyDescription')}
      deleteLabel={t('accounts.deleteAccount')}
      confirmDelete={(account) => t('accounts.confirmDelete', { name: account.name })}
      remove={remove}
      deleteRefusal={(raw) => deleteRefusalText(raw, t, t('toast.deleteFailed'))}
      form={(account, props) => <AccountDialog account={account} {...props} />}
    >
      {(list, actions) => <AccountsList accounts={list} actions={actions} />}
    </RecordsScreen>
  );
}

/** The positions by currency, the note on balances, and the table. */
function AccountsList({ accounts, actions }: { accounts: Account[]; actions: RecordActions<Account> }) {
  const { t } = useTranslation();
  const { maskProps } = useValuesHidden();
  const positions = positionsByCurrency(accounts);
  const mixed = positions.length > 1;
  return (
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
      <AccountsTable accounts={accounts} showCode={mixed} actions={actions} />
    </>
  );
}

interface AccountsTableProps {
  accounts: Account[];
  showCode: boolean;
  actions: RecordActions<Account>;
}

/** One table, a group of rows per account type; credit cards come last, as the debts. */
function AccountsTable({ accounts, showCode, actions }: AccountsTableProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { maskProps } = useValuesHidden();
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
                onActivate={() => actions.edit(account)}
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
                <RowActionsCell
                  editText={t('accounts.editAccount')}
                  editLabel={t('accounts.editAccount_action', { name: account.name })}
                  deleteLabel={t('accounts.deleteAccount_action', { name: account.name })}
                  onEdit={() => actions.edit(account)}
                  onDelete={() => actions.remove(account)}
                />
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
