import { describe, expect, it } from 'vitest';
import { ACTION_FAILED_NOTE, type HandledMessage, cardSections, markAnsweredProposals, parseProposal, proposalCaption, type Proposal } from './proposal';

const block = (body: unknown) => '```action\n' + (typeof body === 'string' ? body : JSON.stringify(body)) + '\n```';
const expense = {
  action: true,
  action_type: 'create_expense',
  display: { label: 'Add $42.50 at Metro', details: [{ field: 'Amount', value: '$9,999.00' }] },
  params: { category_name: 'Groceries', amount_cents: 4250, merchant: 'Metro', date: '2026-12-15' },
};
const category = (params: Record<string, unknown>) => ({
  action: true,
  action_type: 'create_budget_category',
  display: {},
  params: { category_name: 'Pets', group_name: 'Home', ...params },
});
const batch = (actions: unknown) => ({ action: true, action_type: 'batch_actions', display: { label: 'x' }, params: { actions } });

describe('parseProposal', () => {
  it.each([
    ['a plain answer', 'You spent $10.', false],
    ['an expense', 'Sure.\n' + block(expense), true],
    ['an unclosed block', '```action\n' + JSON.stringify(expense), false],
    ['text that is not JSON', block('{ nope'), false],
    ['a list', block([expense]), false],
    ['action as a text', block({ ...expense, action: 'true' }), false],
    ['an unknown type', block({ ...expense, action_type: 'delete_everything' }), false],
    ['display missing', block({ ...expense, display: undefined }), false],
    ['display empty text', block({ ...expense, display: '' }), false],
    ['display 0', block({ ...expense, display: 0 }), false],
    ['display an empty object', block({ ...expense, display: {} }), true],
    ['params null', block({ ...expense, params: null }), false],
    ['a category without a target', block(category({})), true],
    ['a category with a null target', block(category({ target_cents: null })), true],
    ['a category with target 0', block(category({ target_cents: 0 })), false],
    ['a category with target -5', block(category({ target_cents: -5 })), false],
    ['a category with target 12.5', block(category({ target_cents: 12.5 })), false],
    ['a category with a blank group', block(category({ group_name: '  ' })), false],
    ['an empty batch', block(batch([])), false],
    ['a batch in a batch', block(batch([{ action_type: 'batch_actions', params: {} }])), false],
    ['a batch item without params', block(batch([{ action_type: 'create_expense', params: null }])), false],
    ['a batch item failing its own check', block(batch([{ action_type: 'create_budget_category', params: { category_name: 'x' } }])), false],
    ['a good batch', block(batch([{ action_type: 'create_expense', params: {} }, { action_type: 'update_balance', params: [] }])), true],
  ])('%s', (_, text, accepted) => {
    expect(parseProposal(text) !== null).toBe(accepted);
  });

  it('reads only the first block: a bad first block hides a good second one', () => {
    const second = { ...expense, params: { ...expense.params, amount_cents: 1 } };
    expect(parseProposal(block(expense) + '\n' + block(second))?.params).toEqual(expense.params);
    expect(parseProposal(block({ ...expense, action: 1 }) + '\n' + block(second))).toBeNull();
  });
});

describe('the card', () => {
  it('builds its rows from the parameters, never from the model’s details', () => {
    const proposal = parseProposal(block(expense))!;
    expect(proposalCaption(proposal)).toBe('Add $42.50 at Metro');
    expect(cardSections(proposal)).toEqual([
      {
        type: 'create_expense',
        rows: [
          { labelKey: 'common.amount', value: { kind: 'money', cents: 4250 } },
          { labelKey: 'expenses.merchant', value: { kind: 'text', text: 'Metro' } },
          { labelKey: 'common.category', value: { kind: 'text', text: 'Groceries' } },
          { labelKey: 'common.date', value: { kind: 'date', date: '2026-12-15' } },
        ],
      },
    ]);
  });

  it('names accounts and assets by id for the application to resolve, one section per batch item', () => {
    const proposal = parseProposal(
      block(
        batch([
          { action_type: 'update_balance', params: { account_id: 3, balance_cents: 120000 } },
          { action_type: 'update_asset_value', params: { asset_id: 'x', value_cents: 5 } },
        ]),
      ),
    ) as Proposal;
    expect(cardSections(proposal)).toEqual([
      {
        type: 'update_balance',
        rows: [
          { labelKey: 'expenses.account', value: { kind: 'account', id: 3 } },
          { labelKey: 'accounts.colBalance', value: { kind: 'money', cents: 120000 } },
        ],
      },
      {
        type: 'update_asset_value',
        rows: [
          { labelKey: 'assets.colAsset', value: { kind: 'missing' } },
          { labelKey: 'assets.colValue', value: { kind: 'money', cents: 5 } },
        ],
      },
    ]);
  });
});

describe('answered proposals of a stored conversation', () => {
  const card = block(expense);
  const mark = (contents: [string, string][]) =>
    markAnsweredProposals(contents.map(([role, content]): HandledMessage => ({ role: role as 'user' | 'assistant', content }))).map(
      (m) => m.actionHandled === true,
    );

  it.each([
    ['an outcome note follows', [['user', 'add it'], ['assistant', card], ['assistant', 'Done. $42.50 expense added for Metro.']], [false, true, false]],
    ['the cancellation note follows', [['assistant', card], ['assistant', 'The user cancelled that action and nothing was changed.']], [true, false]],
    ['only the failure note follows', [['assistant', card], ['assistant', ACTION_FAILED_NOTE]], [false, false]],
    ['a failure, then an outcome', [['assistant', card], ['assistant', ACTION_FAILED_NOTE], ['assistant', 'Done.']], [true, false, false]],
    ['the user spoke next', [['assistant', card], ['user', 'wait'], ['assistant', 'OK.']], [false, false, false]],
    ['nothing follows', [['assistant', card]], [false]],
  ] as [string, [string, string][], boolean[]][])('%s', (_, contents, handled) => {
    expect(mark(contents)).toEqual(handled);
  });
});
