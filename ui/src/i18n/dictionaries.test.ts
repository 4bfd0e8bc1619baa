import { describe, expect, it } from 'vitest';
import en from './en.json';
import fr from './fr.json';

const dictionaries: Record<'en' | 'fr', Record<string, string>> = { en, fr };

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([^}]+?)\s*\}\}/g)].map((m) => m[1]!).sort();
}

// Texts that come in a general and a singular form; callers pass `count`.
const PLURAL_PAIRS = [
  'import.duplicatesUncheckedNotice',
  'import.reviewHeading',
  'import.bulkSelected',
  'import.confirmButton',
  'import.draftFoundBody',
  'import.completionCount',
  'import.completionCategories',
  'financialHealth.savings.shortfallCaption',
  'expenses.rowCount',
  'expenses.selectedCount',
  'expenses.deletedCount',
  'expenses.deleteFailed',
  'recurring.appliedExpenses',
  'expenses.deleteSelectedExplain',
  'expenses.deleteUnlinkedExplain',
  'recurring.activeCount',
  'recurring.activeTemplateCount',
  'recurring.activeIncomeTemplateCount',
  'recurring.activeIncomeCount',
  'income.entryCount',
  'maintenance.dashboard.needsAttentionSummary',
  'maintenance.nextDue.daysOverdue',
  'maintenance.nextDue.daysRemaining',
  'maintenance.schedule.summary',
  'financialHealth.panel.cushion.trailingNote',
  'financialHealth.savings.findMoneySubtitle',
];

// Keys that screens complete with a value the backend returns: every value
// the backend can send must have its text.
const FAMILIES: Record<string, string[]> = {
  'maintenance.tasks.': [
    'engine_oil_filter',
    'transmission_fluid',
    'brake_fluid',
    'coolant',
    'power_steering_fluid',
    'brake_pads',
    'brake_discs',
    'engine_air_filter',
    'cabin_air_filter',
    'spark_plugs',
    'shock_absorbers',
    'battery_replacement',
    'tire_rotation',
    'tire_replacement',
  ],
  'maintenance.status.': ['ok', 'upcoming', 'due', 'overdue'],
  'financialHealth.card.action.': ['build_emergency_fund', 'pay_debt', 'contribute_registered', 'invest_surplus'],
  'financialHealth.waterfall.steps.': [
    'build_emergency_fund',
    'pay_high_interest_debt',
    'contribute_registered_accounts',
    'invest_surplus',
  ],
  'financialHealth.waterfall.reasoning.': ['build_emergency_fund', 'pay_debt', 'contribute_registered', 'invest_surplus'],
  'financialHealth.panel.cushion.status.': ['funded', 'approaching', 'underfunded'],
};

describe('the dictionaries', () => {
  it('hold exactly the same keys', () => {
    const enKeys = Object.keys(en).sort();
    const frKeys = Object.keys(fr).sort();
    expect(frKeys.filter((k) => !(k in en))).toEqual([]);
    expect(enKeys.filter((k) => !(k in fr))).toEqual([]);
    expect(enKeys.length).toBeGreaterThan(1000);
  });

  it.each(['en', 'fr'] as const)('%s: every text is plain, non-empty text', (lang) => {
    const bad = Object.entries(dictionaries[lang]).filter(
      ([, text]) => typeof text !== 'string' || text.trim() === '' || /[<>\n\r]/.test(text),
    );
    expect(bad).toEqual([]);
  });

  it('give every key the same placeholders in both languages', () => {
    const mismatched = Object.keys(en).filter(
      (key) => placeholders(en[key as keyof typeof en]).join() !== placeholders(fr[key as keyof typeof fr]).join(),
    );
    expect(mismatched).toEqual([]);
  });

  it('write French with the typographic apostrophe and ellipsis', () => {
    const straight = Object.entries(fr).filter(([, text]) => text.includes("'") || text.includes('...'));
    expect(straight.map(([key]) => key)).toEqual([]);
  });

  // French is written the Québec way, one way throughout: a no-break space
  // before a colon, none before ? ! ;, the months shortened as the date
  // formatters shorten them, "1er" for the first of a month and "G $" for
  // billions.
  it.each([
    ['a colon without the no-break space before it', /(?<!\u00a0):(?!\/\/)/],
    ['a space before ? ! or ;', /[\s\u00a0\u202f][?!;]/],
    ['a month shortened another way', /\bjuil(?!let|l\.)|\b(janv|févr|avr|oct|nov|déc)(?![.\p{L}])/u],
    ['the first of a month as a plain 1', /(?<![\d,.])1[\s\u00a0\u202f]+(janv|févr|mars|avr|mai|juin|juil|août|sept|oct|nov|déc)/u],
    ['billions as "Md"', /\bMd[\s\u00a0\u202f]*\$/],
  ])('write no French text with %s', (_rule, pattern) => {
    const wrong = Object.entries(fr).filter(([, text]) => pattern.test(text));
    expect(wrong).toEqual([]);
  });

  // "chez Chez Ma Tante", "at At the Corner": a word of the text before a
  // merchant's name doubles when the name starts with it.
  it.each([
    ['en', /\b(at|from)\s+\{\{\s*merchant\s*\}\}/i],
    ['fr', /\b(chez|de|du)\s+\{\{\s*merchant\s*\}\}/i],
  ] as const)('%s: set a merchant\'s name apart from the words before it', (lang, pattern) => {
    const wrong = Object.entries(dictionaries[lang]).filter(([, text]) => pattern.test(text));
    expect(wrong).toEqual([]);
  });

  it('name net worth one way in French', () => {
    const other = Object.entries(fr).filter(([, text]) => /avoir net/i.test(text));
    expect(other.map(([key]) => key)).toEqual([]);
  });

  it('name keys as dotted segments of letters, digits and underscores', () => {
    const bad = Object.keys(en).filter((key) => !/^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+){1,4}$/.test(key));
    expect(bad).toEqual([]);
  });

  it('have complete plural families, and no singular without its general form', () => {
    for (const lang of ['en', 'fr'] as const) {
      const dict = dictionaries[lang];
      for (const key of PLURAL_PAIRS) {
        expect(dict[key], `${lang} ${key}`).toBeTruthy();
        expect(dict[`${key}_one`], `${lang} ${key}_one`).toBeTruthy();
      }
      const singulars = Object.keys(dict).filter((k) => k.endsWith('_one'));
      expect(singulars.map((k) => k.slice(0, -'_one'.length)).sort()).toEqual([...PLURAL_PAIRS].sort());
      // Only the singular is ever given; other categories fall to the plain key.
      expect(Object.keys(dict).filter((k) => /_(zero|two|few|many|other)$/.test(k))).toEqual([]);
    }
  });

  it('hold every member of the families completed with backend values', () => {
    const missing: string[] = [];
    for (const [prefix, members] of Object.entries(FAMILIES)) {
      for (const member of members) {
        for (const lang of ['en', 'fr'] as const) {
          if (!dictionaries[lang][prefix + member]) missing.push(`${lang} ${prefix}${member}`);
        }
      }
    }
    expect(missing).toEqual([]);
  });
});
