// Runs before every unit test file.
import { configure } from '@testing-library/react';

// findBy*/waitFor give up after one second by default, which a busy machine can exceed.
configure({ asyncUtilTimeout: 10_000 });
