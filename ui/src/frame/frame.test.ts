import { afterEach, describe, expect, it } from 'vitest';
import { LAST_USED_AGENT_STORAGE_KEY, readLastUsedAgent } from './agents';
import { addMonths, monthYearLabel, periodKey, shortMonthName } from './months';
import { activeFinanceGroup, isCarTabActive, isModuleActive, isSubTabActive, subNavigationKind } from './navigation';
import { nextThemeChoice } from './Rail';
import { isQuickChatShortcut, quickChatKeyHint } from './shortcuts';

afterEach(() => localStorage.clear());

describe('months', () => {
  it.each([
    [{ year: 2025, month: 12 }, 1, '2026-01'],
    [{ year: 2025, month: 1 }, -1, '2024-12'],
    [{ year: 2025, month: 6 }, 0, '2025-06'],
    [{ year: 2025, month: 3 }, -27, '2022-12'],
    [{ year: 1, month: 1 }, -1, '0000-12'],
  ])('%j stepped by %i is %s', (from, delta, key) => {
    expect(periodKey(addMonths(from, delta))).toBe(key);
  });

  it('names months in the interface language', () => {
    expect(monthYearLabel({ year: 2025, month: 3 }, 'en')).toBe('March 2025');
    expect(monthYearLabel({ year: 2025, month: 3 }, 'fr')).toBe('mars 2025');
    expect(shortMonthName({ year: 2025, month: 2 }, 'en')).toBe('Feb');
    // The navigator's neighbours are shortened as every other French date is.
    expect(shortMonthName({ year: 2025, month: 7 }, 'fr')).toBe('juill.');
    expect(shortMonthName({ year: 2025, month: 2 }, 'fr')).toBe('févr.');
  });
});

describe('navigation', () => {
  it.each([
    ['/', 'finance', 'today', 'finance'],
    ['/spending/budget', 'finance', 'spending', 'finance'],
    ['/wealth/where-to-put-your-money', 'finance', 'wealth', 'finance'],
    ['/insights/trends', 'finance', 'insights', 'finance'],
    ['/import', 'finance', undefined, 'finance'],
    ['/profile', 'finance', undefined, 'finance'],
    ['/spendingx', 'finance', undefined, 'finance'],
    ['/car/garage', 'car', undefined, 'car'],
    ['/ai/budget-helper', 'ai', undefined, 'ai'],
    ['/settings/ai-provider', undefined, undefined, 'none'],
  ])('%s: module %s, finance group %s, tabs %s', (path, module, group, kind) => {
    const active = (['finance', 'car', 'ai'] as const).filter((m) => isModuleActive(m, path));
    expect(active).toEqual(module ? [module] : []);
    if (kind === 'finance') expect(activeFinanceGroup(path)?.id).toBe(group);
    expect(subNavigationKind(path)).toBe(kind);
  });

  it('matches sub-tabs and car tabs on whole segments', () => {
    const budget = { to: '/spending/budget', labelKey: '' };
    expect(isSubTabActive(budget, '/spending/budget')).toBe(true);
    expect(isSubTabActive(budget, '/spending/budget/x')).toBe(true);
    expect(isSubTabActive(budget, '/spending/budgets')).toBe(false);
    expect(isCarTabActive('/car', '/car/')).toBe(true);
    expect(isCarTabActive('/car', '/car/garage')).toBe(false);
    expect(isCarTabActive('/car/garage', '/car/garage')).toBe(true);
  });
});

describe('rail controls', () => {
  it('cycles the theme light, dark, system and starts over from anything else', () => {
    expect(['system', 'light', 'dark', 'nonsense'].map(nextThemeChoice)).toEqual(['light', 'dark', 'system', 'light']);
  });
});

describe('last used agent', () => {
  it('falls back to the budget helper, rewriting an unknown agent but not an absent one', () => {
    expect(readLastUsedAgent().id).toBe('budget-helper');
    expect(localStorage.getItem(LAST_USED_AGENT_STORAGE_KEY)).toBeNull();
    localStorage.setItem(LAST_USED_AGENT_STORAGE_KEY, 'travel-planner');
    expect(readLastUsedAgent().id).toBe('budget-helper');
    expect(localStorage.getItem(LAST_USED_AGENT_STORAGE_KEY)).toBe('budget-helper');
  });
});

describe('quick chat shortcut', () => {
  it.each([
    [{ key: 'k', metaKey: true, ctrlKey: false }, true],
    [{ key: 'k', metaKey: false, ctrlKey: true }, true],
    [{ key: 'K', metaKey: false, ctrlKey: true }, false],
    [{ key: 'k', metaKey: false, ctrlKey: false }, false],
    [{ key: 'j', metaKey: true, ctrlKey: false }, false],
  ])('%j toggles: %s', (event, expected) => {
    expect(isQuickChatShortcut(event)).toBe(expected);
  });

  it("shows the platform's key", () => {
    expect(quickChatKeyHint({ platform: 'MacIntel' })).toBe('⌘K');
    expect(quickChatKeyHint({ userAgentData: { platform: 'macOS' } })).toBe('⌘K');
    expect(quickChatKeyHint({ platform: 'Linux x86_64' })).toBe('Ctrl K');
    expect(quickChatKeyHint({})).toBe('Ctrl K');
  });
});
