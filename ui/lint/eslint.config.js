// ESLint for the interface: ESLint's and typescript-eslint's recommended rules (without type
// information) and the two rules of React's hooks. Run from ui/:
//
//   lint/node_modules/.bin/eslint --config lint/eslint.config.js --max-warnings=0
//
// (./test's "ESLint (ui/)" stage). This folder is a package of its own because typescript-eslint
// drives TypeScript's JavaScript compiler interface, which the interface's own compiler (ui/'s
// `typescript`, the native one) does not have: the parser here loads lint/node_modules/typescript.
//
// Only rules that find faults are on; layout is left to the authors (no formatting or stylistic
// rules). Turned off: `no-undef` in TypeScript files, where the compiler already checks every name
// and the rule only misreads type-only globals (typescript-eslint's own advice).
// eslint-plugin-react-hooks' other rules (those of React's compiler) are not used: only
// rules-of-hooks and exhaustive-deps. An exhaustive-deps finding fails the run (it is an error); a
// dependency left out on purpose carries an
// `// eslint-disable-next-line react-hooks/exhaustive-deps -- <why>` line.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig(
  {
    // A disable comment that no longer silences anything fails the run, so none outlives its cause.
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  {
    ignores: ['dist/', 'test-results/', 'playwright-report/', 'lint/'],
  },
  {
    // The classic script the page runs before the interface (no modules there).
    files: ['public/**/*.js'],
    extends: [js.configs.recommended],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    files: ['src/**/*.{ts,tsx}', 'e2e/**/*.{ts,tsx}', '*.ts'],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      'no-undef': 'off',
    },
  },
  {
    // The hooks' rules for React code only: the end-to-end specs are not (their `useSpecApp` is a
    // Playwright fixture, not a hook), but the page the client spec injects is.
    files: ['src/**/*.{ts,tsx}', 'e2e/**/*.tsx'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
);
