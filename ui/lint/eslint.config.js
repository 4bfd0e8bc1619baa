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
// rules). Turned off, as they would only cause churn:
// - `@typescript-eslint/no-unused-vars`: the compiler's noUnusedLocals and noUnusedParameters
//   already refuse unused names, with the compiler's own exceptions;
// - `no-undef`: the compiler checks every name (typescript-eslint's advice for TypeScript files).
// eslint-plugin-react-hooks' other rules (those of React's compiler) are not used: only
// rules-of-hooks and exhaustive-deps. An exhaustive-deps finding fails the run (it is an error); a
// dependency left out on purpose carries an
// `// eslint-disable-next-line react-hooks/exhaustive-deps -- <why>` line.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  {
    ignores: ['dist/', 'test-results/', 'playwright-report/', 'lint/', 'public/'],
  },
  {
    files: ['src/**/*.{ts,tsx}', 'e2e/**/*.ts', '*.ts'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.browser, ...globals.node },
    },
    linterOptions: {
      reportUnusedDisableDirectives: 'error',
    },
    rules: {
      '@typescript-eslint/no-unused-vars': 'off',
      'no-undef': 'off',
    },
  },
  {
    // The hooks' rules for the interface only: the end-to-end specs are not React code (their
    // `useSpecApp` is a Playwright fixture, not a hook).
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
);
