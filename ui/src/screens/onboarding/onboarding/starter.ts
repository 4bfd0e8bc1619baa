// The starter budget step: which targets the user changed, and what the application answered.

import type { ApplyBudgetTemplateResult, SystemBudgetTemplateDetail } from '../../../types';
import type { TargetOverride } from '../../../shell/queries';

/** A category's place in the template, as the key of its edited target. */
export const targetKey = (groupName: string, categoryName: string) => `${groupName}\u0000${categoryName}`;

/** The template's own targets, by category; a category without one starts at 0. */
export function initialTargets(detail: SystemBudgetTemplateDetail): Map<string, number> {
  const targets = new Map<string, number>();
  for (const group of detail.groups) {
    for (const category of group.categories) {
      targets.set(targetKey(group.name, category.name), category.target_cents ?? 0);
    }
  }
  return targets;
}

/** Only the targets that differ from the template's are sent. */
export function targetOverrides(detail: SystemBudgetTemplateDetail, edited: ReadonlyMap<string, number>): TargetOverride[] {
  const overrides: TargetOverride[] = [];
  for (const group of detail.groups) {
    for (const category of group.categories) {
      const value = edited.get(targetKey(group.name, category.name));
      if (value !== undefined && value !== (category.target_cents ?? 0)) {
        overrides.push({ groupName: group.name, categoryName: category.name, targetCents: value });
      }
    }
  }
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
