import { describe, expect, it } from 'vitest';
import { appliedNotice, initialTargets, targetKey, targetOverrides } from './starter';

const detail = {
  id: 'canadian-starter',
  name: 'Canadian Starter Budget',
  description: null,
  groups: [
    { name: 'Housing', categories: [{ name: 'Rent / Mortgage', target_cents: 180_000 }] },
    {
      name: 'Living',
      categories: [
        { name: 'Groceries', target_cents: 60_000 },
        { name: 'Other', target_cents: null },
      ],
    },
  ],
};

describe('the starter budget step', () => {
  it('starts from the template’s targets, 0 where it has none', () => {
    const targets = initialTargets(detail);
    expect(targets.get(targetKey(0, 0))).toBe(180_000);
    expect(targets.get(targetKey(1, 1))).toBe(0);
  });

  it('sends only the targets the user changed, zero included', () => {
    const edited = initialTargets(detail);
    expect(targetOverrides(detail, edited)).toEqual([]);
    edited.set(targetKey(1, 0), 75_000);
    edited.set(targetKey(0, 0), 0);
    expect(targetOverrides(detail, edited)).toEqual([
      { groupName: 'Housing', categoryName: 'Rent / Mortgage', targetCents: 0 },
      { groupName: 'Living', categoryName: 'Groceries', targetCents: 75_000 },
    ]);
  });

  it('keeps the edits when the names come in the other language', () => {
    const edited = initialTargets(detail);
    edited.set(targetKey(1, 0), 75_000);
    const french = {
      ...detail,
      groups: [
        { name: 'Logement', categories: [{ name: 'Loyer / Hypothèque', target_cents: 180_000 }] },
        { name: 'Vie courante', categories: [{ name: 'Épicerie', target_cents: 60_000 }, { name: 'Autre', target_cents: null }] },
      ],
    };
    expect(targetOverrides(french, edited)).toEqual([{ groupName: 'Vie courante', categoryName: 'Épicerie', targetCents: 75_000 }]);
  });

  it.each([
    [{ groups_created: 4, categories_created: 12, skipped_groups: [] }, 'onboarding.starterTemplateApplied', 12],
    [{ groups_created: 3, categories_created: 9, skipped_groups: ['Housing'] }, 'onboarding.starterTemplateAppliedSkipped', 1],
    [{ groups_created: 0, categories_created: 0, skipped_groups: ['Housing', 'Living'] }, 'onboarding.starterTemplateAllSkipped', 2],
  ])('words the answer %j', (result, key, count) => {
    expect(appliedNotice(result)).toEqual({ key, count });
  });
});
