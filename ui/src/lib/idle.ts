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
