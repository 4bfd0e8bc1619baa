import { useEffect, useState } from 'react';

/**
 * `value` once it has stayed the same for `delayMs`: a change restarts the wait,
 * and a change back to the settled value before the wait ends changes nothing.
 * `same` decides what counts as the same value (identity by default).
 */
export function useDebouncedValue<T>(value: T, delayMs: number, same: (a: T, b: T) => boolean = Object.is): T {
  const [settled, setSettled] = useState(value);
  const unchanged = same(settled, value);
  useEffect(() => {
    if (unchanged) return;
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
    // `same` is a comparison, not an input: a new function with the same answer changes nothing.
  }, [value, delayMs, unchanged]);
  return settled;
}
