// The confirmation card of a proposed action. Its rows come from the parameters the backend
// will act on: amounts from the cents, accounts and assets by their stored names, the model's
// own title at most a caption under the heading.

import { useTranslation } from 'react-i18next';
import { accountTypeLabel } from '../forms/accounts';
import { formatMonthDayYear } from '../lib/format';
import { useAccounts, useAssets } from '../shell/queries';
import { useValuesHidden } from '../theme/valuesHidden';
import { Button, MoneyText } from '../ui';
import { cardSections, proposalCaption, type ActionType, type Proposal, type RowValue } from './proposal';

const TYPE_KEYS: Record<ActionType, string> = {
  create_expense: 'chat.card.type.create_expense',
  create_budget_category: 'chat.card.type.create_budget_category',
  batch_actions: 'chat.card.type.batch_actions',
  update_balance: 'chat.card.type.update_balance',
  create_account: 'chat.card.type.create_account',
  update_asset_value: 'chat.card.type.update_asset_value',
};

function AccountName({ id }: { id: number }) {
  const { t } = useTranslation();
  const { data } = useAccounts();
  const account = data?.find((a) => a.id === id);
  if (account) return <>{account.institution ? `${account.name} – ${account.institution}` : account.name}</>;
  return <>{data ? t('chat.card.unknownAccount', { id }) : '…'}</>;
}

function AssetName({ id }: { id: number }) {
  const { t } = useTranslation();
  const { data } = useAssets();
  const asset = data?.find((a) => a.id === id);
  if (asset) return <>{asset.name}</>;
  return <>{data ? t('chat.card.unknownAsset', { id }) : '…'}</>;
}

function Value({ value }: { value: RowValue }) {
  const { t, i18n } = useTranslation();
  const { maskProps } = useValuesHidden();
  switch (value.kind) {
    case 'money':
      return <MoneyText cents={value.cents} {...maskProps} />;
    case 'text':
      return <>{value.text}</>;
    case 'date':
      return <>{formatMonthDayYear(value.date, i18n.language)}</>;
    case 'account':
      return <AccountName id={value.id} />;
    case 'asset':
      return <AssetName id={value.id} />;
    case 'accountType': {
      const key = accountTypeLabel(value.type);
      return <>{key ? t(key) : value.type}</>;
    }
    case 'missing':
      return <span className="chat-card__missing">{t('chat.card.notGiven')}</span>;
  }
}

export interface ActionCardProps {
  proposal: Proposal;
  handled: boolean;
  busy: boolean;
  onConfirm(): void;
  onCancel(): void;
}

export function ActionCard({ proposal, handled, busy, onConfirm, onCancel }: ActionCardProps) {
  const { t } = useTranslation();
  const sections = cardSections(proposal);
  const caption = proposalCaption(proposal);
  const batch = proposal.action_type === 'batch_actions';
  return (
    <section className="chat-card" aria-label={t(TYPE_KEYS[proposal.action_type])} data-handled={handled || undefined}>
      <p className="chat-card__title">{t(TYPE_KEYS[proposal.action_type])}</p>
      {caption && <p className="chat-card__caption">{caption}</p>}
      {sections.map((section, i) => (
        <div key={i} className="chat-card__section">
          {batch && (
            <p className="chat-card__section-title">
              {i + 1}. {t(TYPE_KEYS[section.type])}
            </p>
          )}
          <dl className="chat-card__rows">
            {section.rows.map((row) => (
              <div key={row.labelKey} className="chat-card__row">
                <dt>{t(row.labelKey)}</dt>
                <dd className="ui-money">
                  <Value value={row.value} />
                </dd>
              </div>
            ))}
          </dl>
        </div>
      ))}
      {handled ? (
        <p className="chat-card__hint">{t('chat.card.handled')}</p>
      ) : (
        <p className="chat-card__hint">{t('chat.confirmCardHint')}</p>
      )}
      <div className="chat-card__actions">
        <Button size="sm" onClick={onConfirm} disabled={handled || busy}>
          {t('chat.confirmAdd')}
        </Button>
        <Button size="sm" variant="outline" onClick={onCancel} disabled={handled || busy}>
          {t('common.cancel')}
        </Button>
      </div>
    </section>
  );
}
