import { describe, expect, it } from 'vitest';
import {
  conversationSearch,
  garageSearch,
  parseSearch,
  pickerSearch,
  rootSearch,
  settingsSearch,
  stringifySearch,
} from './search';

type Validator = (raw: Record<string, unknown>) => Record<string, unknown>;

// [parameter, validator, address text, value kept (undefined: dropped)]
const CASES: [string, Validator, string, unknown][] = [
  ['period', rootSearch, '2025-03', '2025-03'],
  ['period', rootSearch, '2025-12', '2025-12'],
  ['period', rootSearch, '0999-01', '0999-01'],
  ['period', rootSearch, '2025-13', undefined],
  ['period', rootSearch, '2025-00', undefined],
  ['period', rootSearch, '2025-3', undefined],
  ['period', rootSearch, 'March', undefined],
  ['period', rootSearch, '2025-03-01', undefined],
  ['period', rootSearch, ' 2025-03', undefined],
  ['period', rootSearch, '', undefined],
  ['from', pickerSearch, 'switch', 'switch'],
  ['from', pickerSearch, 'menu', undefined],
  ['from', pickerSearch, 'Switch', undefined],
  ['conversation', conversationSearch, '12', 12],
  ['conversation', conversationSearch, '1', 1],
  ['conversation', conversationSearch, 'abc', undefined],
  ['conversation', conversationSearch, '-3', undefined],
  ['conversation', conversationSearch, '0', undefined],
  ['conversation', conversationSearch, '1.5', undefined],
  ['conversation', conversationSearch, '', undefined],
  ['conversation', conversationSearch, '99999999999999999999', undefined],
  ['vehicle', garageSearch, '2', 2],
  ['vehicle', garageSearch, '2.5', 2.5],
  ['vehicle', garageSearch, '-1', -1],
  ['vehicle', garageSearch, '', undefined],
  ['vehicle', garageSearch, '   ', undefined],
  ['vehicle', garageSearch, 'x', undefined],
  ['vehicle', garageSearch, 'Infinity', undefined],
  ['section', settingsSearch, 'general', 'general'],
  ['section', settingsSearch, 'reading', 'reading'],
  ['section', settingsSearch, 'data', 'data'],
  ['section', settingsSearch, 'about', 'about'],
  ['section', settingsSearch, 'billing', undefined],
  ['section', settingsSearch, 'GENERAL', undefined],
];

describe('search parameter validation', () => {
  it.each(CASES)('%s=%j keeps %j', (param, validate, text, kept) => {
    const raw = parseSearch(`?${param}=${encodeURIComponent(text)}`);
    const result = validate(raw);
    expect(result[param]).toStrictEqual(kept);
    // A dropped value must override the raw text, not leave it in place.
    expect(param in result).toBe(true);
  });

  it('treats a missing parameter as absent', () => {
    for (const validate of [rootSearch, pickerSearch, conversationSearch, garageSearch, settingsSearch]) {
      expect(Object.values(validate({}))).toEqual([undefined]);
    }
  });
});

describe('address text', () => {
  it('reads every value as text and the first of repeated keys', () => {
    expect(parseSearch('?conversation=12&period=2025-03&x=true&period=2024-01')).toEqual({
      conversation: '12',
      period: '2025-03',
      x: 'true',
    });
    expect(parseSearch('')).toEqual({});
  });

  it('writes values plainly and leaves out absent ones', () => {
    expect(stringifySearch({ period: '2025-03', conversation: 12, from: undefined })).toBe(
      '?period=2025-03&conversation=12',
    );
    expect(stringifySearch({ section: undefined })).toBe('');
    expect(stringifySearch({ q: 'a b&c' })).toBe('?q=a+b%26c');
  });
});
