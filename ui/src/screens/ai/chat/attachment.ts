// The attached file's name on its chip: a stem that may be shortened and an extension kept whole.

export function splitFileName(name: string): { stem: string; extension: string } {
  const dot = name.lastIndexOf('.');
  // No dot, or only a leading one (".env"): the whole name is the stem.
  if (dot <= 0) return { stem: name, extension: '' };
  return { stem: name.slice(0, dot), extension: name.slice(dot) };
}

const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ['year', 365 * 86_400],
  ['month', 30 * 86_400],
  ['week', 7 * 86_400],
  ['day', 86_400],
  ['hour', 3_600],
  ['minute', 60],
];

/** "1 minute ago", "il y a 3 heures": the time since a moment, in the largest whole unit. */
export function timeSince(then: number, now: number, language: string): string {
  const seconds = Math.max(0, Math.round((now - then) / 1000));
  const format = new Intl.RelativeTimeFormat(language.startsWith('fr') ? 'fr-CA' : 'en-CA', { numeric: 'always' });
  for (const [unit, size] of UNITS) {
    if (seconds >= size) return format.format(-Math.floor(seconds / size), unit);
  }
  return format.format(-seconds, 'second');
}
