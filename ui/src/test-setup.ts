// Runs before every unit test file.
import { configure } from '@testing-library/react';

// findBy*/waitFor give up after one second by default, which a busy machine can exceed.
configure({ asyncUtilTimeout: 10_000 });

// The interface fetches a dictionary when its language is first used; tests make
// translation instances in either language at once.
const { loadDictionary } = await import('./i18n');
await Promise.all([loadDictionary('en'), loadDictionary('fr')]);
