import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { makeI18n } from '../../../ui/test-i18n';
import { ServiceForm } from './ServiceForm';

afterEach(cleanup);

const INITIAL = { name: '', date: '2026-03-02', odometer: '20500', notes: '' };

function show(lng: 'en' | 'fr', values = INITIAL) {
  const onSubmit = vi.fn();
  render(
    <I18nextProvider i18n={makeI18n(lng)}>
      <ServiceForm initial={values} withName={false} busy={false} onSubmit={onSubmit} onCancel={vi.fn()} />
    </I18nextProvider>,
  );
  return onSubmit;
}

const dateField = () => screen.getByRole('combobox') as HTMLInputElement;

describe('a logged service', () => {
  // The field holds the date it last read (here the form's first one) while it shows refused text.
  it.each([
    { lng: 'en' as const, typed: 'Janxyz', says: 'Type the date as 2026-01-05 or Jan 5, 2026.' },
    { lng: 'en' as const, typed: '5/1/2026', says: 'Type the date as 2026-01-05 or Jan 5, 2026.' },
    { lng: 'en' as const, typed: 'Sept 31, 2026', says: 'Type the date as 2026-01-05 or Jan 5, 2026.' },
    { lng: 'fr' as const, typed: '31 sept. 2026', says: 'Tapez la date sous la forme 2026-01-05 ou 5 janv. 2026.' },
  ])('$lng: a date typed as "$typed" is never sent, by Enter or by Save', ({ lng, typed, says }) => {
    const onSubmit = show(lng);
    const field = dateField();
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.submit(field.closest('form')!);
    fireEvent.click(screen.getByRole('button', { name: lng === 'en' ? 'Save' : 'Enregistrer' }));

    expect(onSubmit).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(field);
    expect(field.value).toBe(typed);
    expect(screen.getByRole('alert').textContent).toBe(says);
  });

  it('sends a date typed either way once it reads', () => {
    const onSubmit = show('fr');
    const field = dateField();
    fireEvent.change(field, { target: { value: 'Janxyz' } });
    fireEvent.submit(field.closest('form')!);
    fireEvent.change(field, { target: { value: '5 déc. 2025' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.submit(field.closest('form')!);

    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(onSubmit).toHaveBeenCalledWith({ name: '', service_date: '2025-12-05', odometer_km: 20_500, notes: null });
  });

  it('a refused distance is not sent and its field takes the focus with its reason', () => {
    const onSubmit = show('en', { ...INITIAL, odometer: '20,500.5' });
    const notes = screen.getByLabelText(/^Notes/);
    notes.focus();
    fireEvent.submit(notes.closest('form')!);

    const odometer = screen.getByLabelText(/^Odometer at service/);
    expect(onSubmit).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(odometer);
    expect(odometer.getAttribute('aria-describedby')).toBeTruthy();
    expect(screen.getByText('Kilometres are whole: type them without decimals.')).toBeTruthy();
  });
});
