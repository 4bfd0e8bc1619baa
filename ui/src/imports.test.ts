/// <reference types="node" />
// The screens' import rule, checked over the source tree as it stands:
// - every file under screens/ sits in a folder screens/<area>/<screen>/;
// - a screen imports no other screen: it may use its own folder, its area's
//   shared/ folder and the code meant to be shared (shell/, ui/, lib/, i18n/,
//   theme/, notices/, frame/, types/, ...);
// - an area's shared/ folder imports no screen;
// - outside screens/, only routes/ imports screens (the router composes them).

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = dirname(fileURLToPath(import.meta.url));

/** The module specifiers a file names: static, side-effect, re-export, dynamic and mocked imports. */
function specifiers(source: string): string[] {
  const found: string[] = [];
  const patterns = [
    /\bfrom\s*['"]([^'"]+)['"]/g,
    /\bimport\s*['"]([^'"]+)['"]/g,
    /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
    /\bvi\.(?:mock|doMock|importActual)\s*(?:<[^>]*>)?\s*\(\s*['"]([^'"]+)['"]/g,
  ];
  for (const pattern of patterns) {
    for (const match of source.matchAll(pattern)) found.push(match[1]!);
  }
  return found;
}

/** Where a source-relative path belongs: a screen, an area's shared folder, misplaced under screens/, or elsewhere. */
type Place =
  | { kind: 'screen' | 'shared'; area: string; folder: string }
  | { kind: 'loose' }
  | { kind: 'other'; top: string };

function place(path: string): Place {
  const parts = path.split('/');
  if (parts[0] !== 'screens') return { kind: 'other', top: parts[0]! };
  // screens/<area>/<folder>/<file...>
  if (parts.length < 4) return { kind: 'loose' };
  return { kind: parts[2] === 'shared' ? 'shared' : 'screen', area: parts[1]!, folder: parts[2]! };
}

/** Why `from` may not import `to` (both source-relative, without extension needed), or null when it may. */
function violation(from: string, to: string): string | null {
  const source = place(from);
  const target = place(to);
  if (source.kind === 'loose') return 'files under screens/ belong in screens/<area>/<screen>/';
  if (target.kind === 'other' || target.kind === 'loose') return null;
  const sameFolder = (p: Place) =>
    p.kind !== 'other' && p.kind !== 'loose' && source.kind !== 'other' && p.area === source.area && p.folder === source.folder;
  switch (source.kind) {
    case 'other':
      return source.top === 'routes' ? null : 'only routes/ imports screens';
    case 'shared':
      return sameFolder(target) ? null : "an area's shared folder imports no screen";
    case 'screen':
      if (sameFolder(target)) return null;
      if (target.kind === 'shared' && target.area === source.area) return null;
      return 'a screen imports no other screen (move what both need to shared code)';
  }
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx|css)$/.test(entry.name) ? [full] : [];
  });
}

const toPosix = (path: string) => path.split(sep).join('/');

describe('screen import rule', () => {
  it.each([
    ['screens/spending/budget/BudgetScreen.tsx', 'screens/spending/budget/parts', null],
    ['screens/spending/budget/BudgetScreen.tsx', 'screens/spending/shared/month', null],
    ['screens/spending/budget/BudgetScreen.tsx', 'frame/PageHeader', null],
    ['screens/spending/budget/BudgetScreen.tsx', 'screens/spending/income/IncomeScreen', 'a screen'],
    ['screens/spending/budget/BudgetScreen.tsx', 'screens/wealth/accounts/AccountsScreen', 'a screen'],
    ['screens/spending/budget/BudgetScreen.tsx', 'screens/wealth/shared/parts', 'a screen'],
    ['screens/settings/shared/parts.tsx', 'screens/settings/shared/settings.css', null],
    ['screens/settings/shared/parts.tsx', 'screens/settings/settings/SettingsScreen', 'shared folder'],
    ['screens/Loose.tsx', 'ui/index', 'belong in'],
    ['routes/tree.tsx', 'screens/spending/budget/BudgetScreen', null],
    ['frame/Frame.tsx', 'screens/picker/picker/PickerScreen', 'only routes/'],
  ])('%s importing %s', (from, to, expected) => {
    const why = violation(from, to);
    if (expected === null) expect(why).toBeNull();
    else expect(why).toContain(expected);
  });

  it('holds for every file of the interface', () => {
    const broken: string[] = [];
    let screenImports = 0;
    for (const file of sourceFiles(SRC)) {
      const from = toPosix(relative(SRC, file));
      for (const spec of specifiers(readFileSync(file, 'utf8'))) {
        if (!spec.startsWith('.')) continue;
        const to = posix.normalize(posix.join(posix.dirname(from), spec));
        if (to.startsWith('screens/')) screenImports++;
        const why = violation(from, to);
        if (why !== null) broken.push(`${from} imports ${spec}: ${why}`);
      }
      if (from.startsWith('screens/')) {
        const why = violation(from, 'lib/format');
        if (why !== null) broken.push(`${from}: ${why}`);
      }
    }
    expect(broken).toEqual([]);
    // The walk saw the router composing the screens, so the check above was not vacuous.
    expect(screenImports).toBeGreaterThan(10);
  });
});
