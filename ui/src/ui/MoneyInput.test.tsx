import { afterEach, describe, expect, it } from 'vitest';
import { useState } from 'react';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MoneyInput } from './MoneyInput';
import { makeI18n, withI18n } from './test-i18n';

afterEach(cleanup);

function setup(lng: 'en' | 'fr', initial = 0) {
  const reported: number[] = [];
  function Harness() {
    const [value, setValue] = useState(initial);
    return (
      <MoneyInput
        aria-label="Amount"
        value={value}
        onChange={(cents) => {
          reported.push(cents);
          setValue(cents);
        }}
      />
    );
  }
  render(<Harness />, { wrapper: withI18n(makeI18n(lng)) });
  const input = screen.getByRole('textbox', { name: 'Amount' }) as HTMLInputElement;
  fireEvent.focus(input);
  return {
    input,
    reported,
    /** One key at a time, each appended to what the field shows. */
    type(keys: string) {
      for (const key of keys) fireEvent.change(input, { target: { value: input.value + key } });
    },
    paste(text: string) {
      fireEvent.change(input, { target: { value: input.value + text } });
    },
  };
}

interface Row {
  lng: 'en' | 'fr';
  typed?: string;
  pasted?: string;
  shows: string;
  cents: number;
  afterBlur: string;
}

// French groups digits with a narrow no-break space, as the amounts elsewhere on screen.
const NNBSP = '\u202f';
const NBSP = '\u00a0';

const rows: Row[] = [
  // The same in both languages, each written in its own way.
  { lng: 'en', pasted: '$1,234.567', shows: '1234.56', cents: 123456, afterBlur: '1,234.56' },
  { lng: 'fr', pasted: '$1,234.567', shows: '1234,56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'en', typed: '-5', shows: '5', cents: 500, afterBlur: '5.00' },
  { lng: 'fr', typed: '-5', shows: '5', cents: 500, afterBlur: '5,00' },
  { lng: 'en', typed: '.', shows: '.', cents: 0, afterBlur: '' },
  { lng: 'fr', typed: '.', shows: ',', cents: 0, afterBlur: '' },
  { lng: 'en', typed: '0.015', shows: '0.01', cents: 1, afterBlur: '0.01' },
  { lng: 'fr', typed: '0.015', shows: '0,01', cents: 1, afterBlur: '0,01' },
  { lng: 'en', pasted: '1.2.3', shows: '1.23', cents: 123, afterBlur: '1.23' },
  { lng: 'en', typed: '5.', shows: '5.', cents: 500, afterBlur: '5.00' },
  { lng: 'en', typed: '.5', shows: '.5', cents: 50, afterBlur: '0.50' },
  { lng: 'en', typed: '007', shows: '007', cents: 700, afterBlur: '7.00' },
  { lng: 'en', typed: '12.3', shows: '12.3', cents: 1230, afterBlur: '12.30' },
  { lng: 'fr', typed: '1234.5', shows: '1234,5', cents: 123450, afterBlur: `1${NNBSP}234,50` },
  { lng: 'en', typed: 'a1b', shows: '1', cents: 100, afterBlur: '1.00' },
  { lng: 'en', typed: '60.00', shows: '60.00', cents: 6000, afterBlur: '60.00' },
  // English: a comma is a separator like any other.
  { lng: 'en', typed: '12,50', shows: '1250', cents: 125000, afterBlur: '1,250.00' },
  { lng: 'en', pasted: '12,50', shows: '1250', cents: 125000, afterBlur: '1,250.00' },
  // French: the decimal comma, or a dot; a space of any kind groups digits.
  { lng: 'fr', typed: '60,00', shows: '60,00', cents: 6000, afterBlur: '60,00' },
  { lng: 'fr', typed: '60.00', shows: '60,00', cents: 6000, afterBlur: '60,00' },
  { lng: 'fr', pasted: '60,00', shows: '60,00', cents: 6000, afterBlur: '60,00' },
  { lng: 'fr', pasted: '12,5', shows: '12,5', cents: 1250, afterBlur: '12,50' },
  { lng: 'fr', pasted: '1 234,56', shows: '1234,56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'fr', pasted: `1${NBSP}234,56`, shows: '1234,56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'fr', pasted: `1${NNBSP}234,56`, shows: '1234,56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'fr', typed: '1 234,56', shows: '1234,56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  // Once the field shows its decimal comma, a third decimal is cut and a dot changes nothing.
  { lng: 'fr', typed: '12,505', shows: '12,50', cents: 1250, afterBlur: '12,50' },
  { lng: 'fr', typed: '12,5.', shows: '12,5', cents: 1250, afterBlur: '12,50' },
  { lng: 'fr', typed: '1,234', shows: '1,23', cents: 123, afterBlur: '1,23' },
  // French: pasted, a comma before three digits or another comma groups digits, and a dot wins.
  { lng: 'fr', pasted: '1,234', shows: '1234', cents: 123400, afterBlur: `1${NNBSP}234,00` },
  { lng: 'fr', pasted: '1,2,3', shows: '123', cents: 12300, afterBlur: '123,00' },
  { lng: 'fr', pasted: '12,5.0', shows: '125,0', cents: 12500, afterBlur: '125,00' },
  // At most 12 integer digits can be typed.
  {
    lng: 'en',
    typed: '1234567890123',
    shows: '123456789012',
    cents: 12345678901200,
    afterBlur: '123,456,789,012.00',
  },
  { lng: 'en', typed: '123456789012.99', shows: '123456789012.99', cents: 12345678901299, afterBlur: '123,456,789,012.99' },
  {
    lng: 'fr',
    typed: '123456789012,995',
    shows: '123456789012,99',
    cents: 12345678901299,
    afterBlur: `123${NNBSP}456${NNBSP}789${NNBSP}012,99`,
  },
  { lng: 'en', pasted: '9999999999999', shows: '', cents: 0, afterBlur: '' },
];

describe('MoneyInput keystrokes', () => {
  it.each(rows)('$lng: typing "$typed" / pasting "$pasted" shows "$shows"', ({ lng, typed, pasted, shows, cents, afterBlur }) => {
    const field = setup(lng);
    if (typed !== undefined) field.type(typed);
    if (pasted !== undefined) field.paste(pasted);

    expect(field.input.value).toBe(shows);
    expect(field.reported.at(-1) ?? 0).toBe(cents);

    fireEvent.blur(field.input);
    expect(field.input.value).toBe(afterBlur);
  });
});

describe('MoneyInput focus and value', () => {
  it.each([
    { lng: 'en' as const, atRest: '1,234.56', placeholder: '0.00', editing: '1234.56' },
    { lng: 'fr' as const, atRest: `1${NNBSP}234,56`, placeholder: '0,00', editing: '1234,56' },
  ])('$lng: shows the value grouped at rest and without separators while editing', ({ lng, atRest, placeholder, editing }) => {
    const field = setup(lng, 123456);
    fireEvent.blur(field.input);
    expect(field.input.value).toBe(atRest);
    expect(field.input.placeholder).toBe(placeholder);

    fireEvent.focus(field.input);
    expect(field.input.value).toBe(editing);
    fireEvent.blur(field.input);
    expect(field.input.value).toBe(atRest);
    expect(field.reported).toEqual([]);
  });

  it('edits a negative French value from its text at rest', () => {
    const field = setup('fr', -123450);
    expect(field.input.value).toBe(`-1${NNBSP}234,50`);
    field.type('9');
    expect(field.input.value).toBe('1234,50');
    expect(field.reported).toEqual([123450]);
  });

  it('clearing the field reports 0 and leaves it empty for the placeholder', () => {
    const field = setup('en', 500);
    fireEvent.change(field.input, { target: { value: '' } });
    expect(field.reported).toEqual([0]);
    fireEvent.blur(field.input);
    expect(field.input.value).toBe('');
  });

  it('keeps the user text while focused and follows the value once left', () => {
    const values = { current: 0 };
    function Outside({ value }: { value: number }) {
      return <MoneyInput aria-label="Amount" value={value} onChange={(c) => (values.current = c)} />;
    }
    const wrapper = withI18n(makeI18n('en'));
    const { rerender } = render(<Outside value={0} />, { wrapper });
    const input = screen.getByRole('textbox', { name: 'Amount' }) as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: '12.3' } });
    expect(values.current).toBe(1230);

    rerender(<Outside value={99900} />);
    expect(input.value).toBe('12.3');

    fireEvent.blur(input);
    expect(input.value).toBe('999.00');
    rerender(<Outside value={-150} />);
    expect(input.value).toBe('-1.50');
  });

  it('asks for a decimal keyboard and hides the dollar sign from screen readers', () => {
    const field = setup('en');
    expect(field.input.inputMode).toBe('decimal');
    const sign = field.input.parentElement!.querySelector('.ui-money-input__sign')!;
    expect(sign.getAttribute('aria-hidden')).toBe('true');
  });
});
