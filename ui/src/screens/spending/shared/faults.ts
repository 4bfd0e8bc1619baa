// What the spending forms check before a write: the dictionary key of each fault, by field.

/** The day of a recurring item as typed: the dictionary key of its fault, or null when it is 1 to 31. */
export function dayFault(text: string): 'recurring.dayRequired' | 'recurring.dayRange' | null {
  const trimmed = text.trim();
  if (trimmed === '') return 'recurring.dayRequired';
  if (!/^\d+$/.test(trimmed) || Number(trimmed) < 1 || Number(trimmed) > 31) return 'recurring.dayRange';
  return null;
}

/** Today when it lies in the month on view, else the month's first day ("YYYY-MM-DD"). */
export function defaultEntryDate(year: number, month: number, now: Date = new Date()): string {
  const key = `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}`;
  if (now.getFullYear() === year && now.getMonth() + 1 === month) {
    return `${key}-${String(now.getDate()).padStart(2, '0')}`;
  }
  return `${key}-01`;
}

type Faults<F extends string> = Partial<Record<F, string>>;

/** What an expense and a recurring expense both need: the dictionary key of each fault, by field. */
export function expenseFaults(input: { merchant: string; amount: number; categoryId: string }) {
  const found: Faults<'merchant' | 'amount_cents' | 'budget_category_id'> = {};
  if (input.merchant.trim() === '') found.merchant = 'expenses.merchantRequired';
  if (input.amount <= 0) found.amount_cents = 'expenses.amountRequired';
  if (input.categoryId === '') found.budget_category_id = 'expenses.categoryRequired';
  return found;
}

/** What an income entry and a recurring income both need: the dictionary key of each fault, by field. */
export function incomeFaults(input: { sourceId: string; amount: number }) {
  const found: Faults<'source_id' | 'amount_cents'> = {};
  if (input.sourceId === '') found.source_id = 'income.sourceRequired';
  if (input.amount <= 0) found.amount_cents = 'validation.amountPositive';
  return found;
}

/** Fault keys as the texts shown beside their fields. */
export function faultTexts<F extends string>(t: (key: string) => string, keys: Faults<F>): Faults<F> {
  const texts: Faults<F> = {};
  for (const [field, key] of Object.entries(keys) as [F, string | undefined][]) if (key) texts[field] = t(key);
  return texts;
}
