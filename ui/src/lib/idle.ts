// Work the first screen can do without: run when the page has nothing else to do.

export type IdleDeadline = { timeRemaining: () => number };
export type IdleScheduler = (run: (deadline: IdleDeadline) => void) => void;

export function whenIdle(): IdleScheduler {
  if (typeof window !== 'undefined' && typeof window.requestIdleCallback === 'function') {
    return (run) => void window.requestIdleCallback(run, { timeout: 5000 });
  }
  // Without idle callbacks: a pause between fetches leaves room for input and drawing.
  return (run) => void setTimeout(() => run({ timeRemaining: () => 0 }), 100);
}

let firstScreenIn = false;
const afterFirstScreen: (() => void)[] = [];

/**
 * Said once the first screen shows what it is for (the picker its profiles, any other page the
 * frame): what waits for it may start.
 */
export function firstScreenDrawn(): void {
  if (firstScreenIn) return;
  firstScreenIn = true;
  // The start-up benchmark reads it when the screen was drawn before it could ask.
  performance.mark('tavio:first-screen-drawn');
  for (const run of afterFirstScreen.splice(0)) run();
}

/**
 * Runs `run` at the first idle moment after the first screen is drawn, so fetching ahead never
 * holds up the picker while it waits for its profiles.
 */
export function whenFirstScreenIdle(run: () => void, schedule: IdleScheduler = whenIdle()): void {
  const go = () => schedule(() => run());
  if (firstScreenIn) go();
  else afterFirstScreen.push(go);
}
