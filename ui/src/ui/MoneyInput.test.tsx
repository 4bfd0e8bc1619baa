import { afterEach, describe, expect, it } from 'vitest';
import { useState } from 'react';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MoneyInput, refusedInput } from './MoneyInput';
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
  { lng: 'en', pasted: '$1,234.56', shows: '$1,234.56', cents: 123456, afterBlur: '1,234.56' },
  { lng: 'fr', pasted: '$1,234.56', shows: '$1,234.56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'en', typed: '.', shows: '.', cents: 0, afterBlur: '' },
  { lng: 'fr', typed: ',', shows: ',', cents: 0, afterBlur: '' },
  { lng: 'en', typed: '5.', shows: '5.', cents: 500, afterBlur: '5.00' },
  { lng: 'en', typed: '.5', shows: '.5', cents: 50, afterBlur: '0.50' },
  { lng: 'en', typed: '007', shows: '007', cents: 700, afterBlur: '7.00' },
  { lng: 'en', typed: '12.3', shows: '12.3', cents: 1230, afterBlur: '12.30' },
  { lng: 'fr', typed: '1234.5', shows: '1234.5', cents: 123450, afterBlur: `1${NNBSP}234,50` },
  { lng: 'en', typed: '60.00', shows: '60.00', cents: 6000, afterBlur: '60.00' },
  { lng: 'en', pasted: ' 45.10 $ ', shows: ' 45.10 $ ', cents: 4510, afterBlur: '45.10' },
  // English: a comma before three digits groups them; before one or two it can only mark the cents.
  { lng: 'en', pasted: '1,234', shows: '1,234', cents: 123400, afterBlur: '1,234.00' },
  { lng: 'en', pasted: '1,234,567.8', shows: '1,234,567.8', cents: 123456780, afterBlur: '1,234,567.80' },
  { lng: 'en', typed: '12,50', shows: '12,50', cents: 1250, afterBlur: '12.50' },
  { lng: 'en', pasted: '1 234,56', shows: '1 234,56', cents: 123456, afterBlur: '1,234.56' },
  { lng: 'en', pasted: '1.234,56', shows: '1.234,56', cents: 123456, afterBlur: '1,234.56' },
  // French: the decimal comma, or a dot; a space of any kind groups digits.
  { lng: 'fr', typed: '60,00', shows: '60,00', cents: 6000, afterBlur: '60,00' },
  { lng: 'fr', typed: '60.00', shows: '60.00', cents: 6000, afterBlur: '60,00' },
  { lng: 'fr', pasted: '12,5', shows: '12,5', cents: 1250, afterBlur: '12,50' },
  { lng: 'fr', pasted: '1 234,56', shows: '1 234,56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'fr', pasted: `1${NBSP}234,56`, shows: `1${NBSP}234,56`, cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'fr', pasted: `1${NNBSP}234,56 $`, shows: `1${NNBSP}234,56 $`, cents: 123456, afterBlur: `1${NNBSP}234,56` },
  { lng: 'fr', pasted: '1,234.56', shows: '1,234.56', cents: 123456, afterBlur: `1${NNBSP}234,56` },
  // Twelve digits before the cents is the most an amount holds.
  { lng: 'en', pasted: '123456789012.99', shows: '123456789012.99', cents: 12345678901299, afterBlur: '123,456,789,012.99' },
  {
    lng: 'fr',
    pasted: '123 456 789 012,99',
    shows: '123 456 789 012,99',
    cents: 12345678901299,
    afterBlur: `123${NNBSP}456${NNBSP}789${NNBSP}012,99`,
  },
];

interface Refused {
  lng: 'en' | 'fr';
  pasted: string;
  says: string;
}

// Text that does not read exactly stays as typed, is never reported, and says why.
const refused: Refused[] = [
  { lng: 'fr', pasted: '1,234', says: 'Ce montant peut se lire de deux façons' },
  { lng: 'fr', pasted: '1.234', says: 'Deux chiffres au plus après la virgule.' },
  { lng: 'en', pasted: '1.234', says: 'Two digits at most after the decimal point.' },
  { lng: 'en', pasted: '1 234,567', says: 'This could be read two ways' },
  { lng: 'en', pasted: '0.015', says: 'Two digits at most after the decimal point.' },
  // Nothing groups thousands after a lone 0: the comma marks decimals, one too many.
  { lng: 'fr', pasted: '0,015', says: 'Deux chiffres au plus après la virgule.' },
  { lng: 'en', pasted: '0,015', says: 'Two digits at most after the decimal point.' },
  { lng: 'fr', pasted: ',015', says: 'Deux chiffres au plus après la virgule.' },
  { lng: 'en', pasted: '0,015.50', says: 'Type the amount in digits' },
  // Digits grouped by spaces in French: the comma after them is the decimal comma.
  { lng: 'fr', pasted: '250 000,559', says: 'Deux chiffres au plus après la virgule.' },
  { lng: 'fr', pasted: `250${NNBSP}000,559`, says: 'Deux chiffres au plus après la virgule.' },
  { lng: 'fr', pasted: '12,5.0', says: 'Tapez le montant en chiffres' },
  { lng: 'en', pasted: '1.2.3', says: 'Type the amount in digits' },
  { lng: 'en', pasted: '12,34,56', says: 'Type the amount in digits' },
  { lng: 'en', pasted: 'a1b', says: 'Type the amount in digits' },
  { lng: 'en', pasted: '1e3', says: 'Type the amount in digits' },
  { lng: 'en', pasted: '-5', says: 'Type the amount in digits' },
  { lng: 'en', pasted: '9999999999999', says: 'Twelve digits at most before the cents.' },
  { lng: 'fr', pasted: '1234567890123,45', says: 'Douze chiffres au plus avant les cents.' },
];

describe('MoneyInput reading', () => {
  it.each(rows)('$lng: typing "$typed" / pasting "$pasted" reads $cents cents', ({ lng, typed, pasted, shows, cents, afterBlur }) => {
    const field = setup(lng);
    if (typed !== undefined) field.type(typed);
    if (pasted !== undefined) field.paste(pasted);

    expect(field.input.value).toBe(shows);
    expect(field.reported.at(-1) ?? 0).toBe(cents);
    expect(field.input.getAttribute('aria-invalid')).toBeNull();

    fireEvent.blur(field.input);
    expect(field.input.value).toBe(afterBlur);
  });

  it.each(refused)('$lng: "$pasted" is refused', ({ lng, pasted, says }) => {
    const field = setup(lng, 4510);
    fireEvent.change(field.input, { target: { value: pasted } });

    expect(field.reported).toEqual([]);
    expect(field.input.getAttribute('aria-invalid')).toBe('true');
    expect(refusedInput(document.body)).toBe(field.input);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain(says);
    expect(field.input.getAttribute('aria-describedby')).toContain(alert.id);

    // Left, the field keeps showing the text it refused, never the amount it still holds.
    fireEvent.blur(field.input);
    expect(field.input.value).toBe(pasted);

    // Mended, it reads again and the reason goes.
    fireEvent.focus(field.input);
    fireEvent.change(field.input, { target: { value: '12' } });
    expect(field.reported).toEqual([1200]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(refusedInput(document.body)).toBeNull();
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

  it('shows a negative French value as it is and refuses a sign typed in', () => {
    const field = setup('fr', -123450);
    expect(field.input.value).toBe(`-1${NNBSP}234,50`);
    field.type('9');
    expect(field.input.value).toBe(`-1${NNBSP}234,509`);
    expect(field.reported).toEqual([]);
    expect(screen.getByRole('alert').textContent).toContain('Tapez le montant en chiffres');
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

  it.each([
    ['en', '$1,234.56'],
    ['fr', `1${NNBSP}234,56$`],
  ] as const)('%s: puts the dollar sign where every amount on screen has it (%s)', (lng, reads) => {
    const field = setup(lng, 123456);
    fireEvent.blur(field.input);
    const box = field.input.parentElement!;
    // The field and its sign in reading order, the way the sign is drawn beside the figure.
    const read = [...box.children].map((child) => (child === field.input ? field.input.value : child.textContent)).join('');
    expect(read).toBe(reads);
    expect(box.classList.contains('ui-money-input--sign-after')).toBe(lng === 'fr');
  });
});
