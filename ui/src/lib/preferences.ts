// Small interface preferences kept in the web view's local storage. Storage can
// be missing, disabled or full; a preference is never worth an error message, so
// a failed read gives "nothing stored" and a failed write is dropped.

export function readPreference(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writePreference(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Kept in memory only until the interface is reloaded.
  }
}
