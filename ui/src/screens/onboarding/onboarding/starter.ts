// The starter budget step: which targets the user changed, and what the application answered.

import type { ApplyBudgetTemplateResult, SystemBudgetTemplateDetail } from '../../../types';
import type { TargetOverride } from '../../../shell/queries';

/**
 * A category's place in the template, as the key of its edited target. The
 * place, not the names: the names change with the language, the place does not,
 * so edits survive a change of language.
 */
export const targetKey = (groupIndex: number, categoryIndex: number) => `${groupIndex}/${categoryIndex}`;

/** The template's own targets, by category; a category without one starts at 0. */
export function initialTargets(detail: SystemBudgetTemplateDetail): Map<string, number> {
  const targets = new Map<string, number>();
  detail.groups.forEach((group, g) => {
    group.categories.forEach((category, c) => targets.set(targetKey(g, c), category.target_cents ?? 0));
  });
  return targets;
}

/** Only the targets that differ from the template's are sent, named as `detail` names them. */
export function targetOverrides(detail: SystemBudgetTemplateDetail, edited: ReadonlyMap<string, number>): TargetOverride[] {
  const overrides: TargetOverride[] = [];
  detail.groups.forEach((group, g) => {
    group.categories.forEach((category, c) => {
      const value = edited.get(targetKey(g, c));
      if (value !== undefined && value !== (category.target_cents ?? 0)) {
        overrides.push({ groupName: group.name, categoryName: category.name, targetCents: value });
      }
    });
  });
  return overrides;
}

/** The notice after the starter budget was applied: its key and count. */
export function appliedNotice(result: ApplyBudgetTemplateResult): { key: string; count: number } {
  if (result.groups_created === 0 && result.skipped_groups.length > 0) {
    return { key: 'onboarding.starterTemplateAllSkipped', count: result.skipped_groups.length };
  }
  if (result.skipped_groups.length > 0) {
    return { key: 'onboarding.starterTemplateAppliedSkipped', count: result.skipped_groups.length };
  }
  return { key: 'onboarding.starterTemplateApplied', count: result.categories_created };
}
