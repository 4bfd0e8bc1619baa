/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { appVersion, restartProcess } from './addons';
import { invoke } from './transport';
import { unansweredText } from './unanswered';

vi.mock('./transport', () => ({ invoke: vi.fn() }));

const HERE = dirname(fileURLToPath(import.meta.url));
const SRC = join(HERE, '..');

/** The add-on command names written as string literals in a source text. */
const addonNames = (text: string) => [...text.matchAll(/['"`](plugin:[a-z_]+\|[a-z_]+)['"`]/g)].map((m) => m[1]!);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

describe('add-on commands', () => {
  it('are named nowhere but in addons.ts', () => {
    const named = sourceFiles(SRC)
      .filter((file) => addonNames(readFileSync(file, 'utf8')).length > 0)
      .map((file) => relative(SRC, file).split(sep).join('/'));
    expect(named).toEqual(['shell/addons.ts']);
  });

  it('are typed exactly as the shell offers them', () => {
    const shell = readFileSync(join(SRC, '../../src/shell/addons.cpp'), 'utf8');
    const offered = /kOffered\s*=\s*\{([^}]*)\}/.exec(shell);
    expect(offered).not.toBeNull();
    const typed = addonNames(readFileSync(join(HERE, 'addons.ts'), 'utf8'));
    expect(new Set(typed)).toEqual(new Set(addonNames(offered![1]!)));
  });

  it('are each called by the interface, through a helper used outside this module', () => {
    const text = readFileSync(join(HERE, 'addons.ts'), 'utf8');
    const map = /export interface AddonMap \{([\s\S]*?)\n\}/.exec(text);
    expect(map).not.toBeNull();
    const users = sourceFiles(SRC)
      .filter((file) => !file.endsWith(join('shell', 'addons.ts')))
      .map((file) => readFileSync(file, 'utf8'))
      .join('\n');
    // Each exported helper, with the add-on commands its body names.
    const helpers = [...text.matchAll(/^export (?:async )?(?:const|function) (\w+)[\s\S]*?(?=^export |(?![\s\S]))/gm)].map(
      (m) => ({ name: m[1]!, calls: addonNames(m[0]) }),
    );
    const uncalled = addonNames(map![1]!).filter(
      (name) => !helpers.some((h) => h.calls.includes(name) && new RegExp(`\\b${h.name}\\b`).test(users)),
    );
    expect(uncalled).toEqual([]);
  });

  it.each([
    ['text', () => vi.mocked(invoke).mockResolvedValue('0.3.20'), '0.3.20'],
    ['null', () => vi.mocked(invoke).mockResolvedValue(null), undefined],
    ['a number', () => vi.mocked(invoke).mockResolvedValue(3), undefined],
    ['a refusal', () => vi.mocked(invoke).mockRejectedValue('Command plugin:app|version not allowed by ACL'), undefined],
  ])('the version when the shell answers %s', async (_what, arrange, expected) => {
    arrange();
    const answer = appVersion();
    if (expected === undefined) await expect(answer).rejects.toBeDefined();
    else await expect(answer).resolves.toBe(expected);
    expect(invoke).toHaveBeenCalledWith('plugin:app|version');
  });
});

describe('restart', () => {
  it('never settles when the connection closes unanswered, as a restart in a browser tab does', async () => {
    vi.mocked(invoke).mockRejectedValue(unansweredText('plugin:process|restart', 'TypeError: Failed to fetch'));
    const outcome = await Promise.race([
      restartProcess().then(
        () => 'resolved',
        () => 'rejected',
      ),
      new Promise((resolve) => setTimeout(() => resolve('pending'), 20)),
    ]);
    expect(outcome).toBe('pending');
  });

  it.each([
    ['the shell refuses', 'failed to restart: No such file or directory'],
    ['another call went unanswered', unansweredText('plugin:app|version', 'TypeError: Failed to fetch')],
  ])('rejects when %s', async (_what, rejection) => {
    vi.mocked(invoke).mockRejectedValue(rejection);
    await expect(restartProcess()).rejects.toBe(rejection);
  });
});
