import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { notify } from '../notices/notify';
import { InlineMoneyEditor, InlineTextEditor } from './InlineEditors';
import { makeI18n, withI18n } from './test-i18n';

vi.mock('../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => act(async () => {});

function renderMoney(value: number, onSave: (cents: number) => unknown) {
  return render(<InlineMoneyEditor value={value} onSave={onSave} label="Target" />, {
    wrapper: withI18n(makeI18n('en')),
  });
}

function startEditing(): HTMLInputElement {
  fireEvent.click(screen.getByRole('button', { name: 'Target' }));
  return screen.getByRole('textbox', { name: 'Target' }) as HTMLInputElement;
}

describe('InlineMoneyEditor', () => {
  it('opens with the value ready to edit and saves on Enter; "saved" shows only once the save succeeded', async () => {
    const save = deferred();
    const onSave = vi.fn(() => save.promise);
    renderMoney(50000, onSave);

    const field = startEditing();
    expect(document.activeElement).toBe(field);
    expect(field.value).toBe('500.00');
    fireEvent.change(field, { target: { value: '612.5' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();

    expect(onSave).toHaveBeenCalledWith(61250);
    const button = screen.getByRole('button', { name: 'Target' });
    expect(button.textContent).toBe('$612.50');
    expect(document.activeElement).toBe(button);
    expect(notify.success).not.toHaveBeenCalled();

    save.resolve();
    await flush();
    expect(notify.success).toHaveBeenCalledWith('Change saved');
    expect(notify.error).not.toHaveBeenCalled();
  });

  it('a failed save shows the failure notice and puts the previous value back', async () => {
    const onSave = vi.fn(() => Promise.reject({ type: 'database', message: 'locked' }));
    renderMoney(50000, onSave);

    const field = startEditing();
    fireEvent.change(field, { target: { value: '7' } });
    fireEvent.blur(field);
    await flush();

    expect(onSave).toHaveBeenCalledWith(700);
    expect(notify.error).toHaveBeenCalledWith('Failed to save changes');
    expect(notify.success).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Target' }).textContent).toBe('$500.00');
  });

  it.each([
    { name: 'set to 0', text: '', key: 'Enter' },
    { name: 'unchanged', text: '500', key: 'Enter' },
    { name: 'cancelled with Escape', text: '9', key: 'Escape' },
  ])('saves nothing when $name', async ({ text, key }) => {
    const onSave = vi.fn();
    renderMoney(50000, onSave);
    const field = startEditing();
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key });
    await flush();

    expect(onSave).not.toHaveBeenCalled();
    expect(notify.success).not.toHaveBeenCalled();
    const button = screen.getByRole('button', { name: 'Target' });
    expect(button.textContent).toBe('$500.00');
    expect(document.activeElement).toBe(button);
  });

  it('saves nothing from refused text: Enter and leaving keep it with its reason, Escape puts the value back', async () => {
    const onSave = vi.fn();
    renderMoney(50000, onSave);
    const field = startEditing();
    // "12.3" reads on the way to "12.345", which does not.
    fireEvent.change(field, { target: { value: '12.3' } });
    fireEvent.change(field, { target: { value: '12.345' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    expect(screen.getByRole('textbox', { name: 'Target' })).toBe(field);
    expect(screen.getByRole('alert').textContent).toContain('Two digits at most after the decimal point.');

    fireEvent.blur(field);
    await flush();
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByRole('textbox', { name: 'Target' })).toBe(field);
    expect(field.value).toBe('12.345');
    expect(screen.getByRole('alert').textContent).toContain('Two digits at most after the decimal point.');

    fireEvent.keyDown(field, { key: 'Escape' });
    await flush();
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Target' }).textContent).toBe('$500.00');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('follows the value at rest and shows the saved value until the caller catches up', async () => {
    const onSave = vi.fn(() => undefined);
    const wrapper = withI18n(makeI18n('en'));
    const { rerender } = render(<InlineMoneyEditor value={100} onSave={onSave} label="Target" />, { wrapper });
    rerender(<InlineMoneyEditor value={250} onSave={onSave} label="Target" />);
    expect(screen.getByRole('button', { name: 'Target' }).textContent).toBe('$2.50');

    const field = startEditing();
    fireEvent.change(field, { target: { value: '3' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    expect(screen.getByRole('button', { name: 'Target' }).textContent).toBe('$3.00');
    expect(notify.success).toHaveBeenCalledTimes(1);

    rerender(<InlineMoneyEditor value={300} onSave={onSave} label="Target" />);
    expect(screen.getByRole('button', { name: 'Target' }).textContent).toBe('$3.00');
  });

  it('masks the value at rest while amounts are hidden', () => {
    render(<InlineMoneyEditor value={123456} onSave={vi.fn()} label="Target" masked maskedLabel="Amount hidden" />, {
      wrapper: withI18n(makeI18n('en')),
    });
    const button = screen.getByRole('button', { name: 'Target' });
    expect(button.textContent).toBe('$•,•••.••Amount hidden');
  });
});

describe('InlineTextEditor', () => {
  function renderText(onSave: (text: string) => unknown) {
    render(<InlineTextEditor value="Groceries" onSave={onSave} label="Name" />, { wrapper: withI18n(makeI18n('fr')) });
    fireEvent.click(screen.getByRole('button', { name: 'Name' }));
    return screen.getByRole('textbox', { name: 'Name' }) as HTMLInputElement;
  }

  it('selects the whole text, saves it trimmed and confirms in the interface language', async () => {
    const onSave = vi.fn(() => Promise.resolve());
    const field = renderText(onSave);
    expect(field.selectionStart).toBe(0);
    expect(field.selectionEnd).toBe('Groceries'.length);

    fireEvent.change(field, { target: { value: '  Food  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    expect(onSave).toHaveBeenCalledWith('Food');
    expect(screen.getByRole('button', { name: 'Name' }).textContent).toBe('Food');
    expect(notify.success).toHaveBeenCalledWith('Modification enregistrée');
  });

  it.each([
    { name: 'blank', text: '   ' },
    { name: 'unchanged once trimmed', text: ' Groceries ' },
  ])('saves nothing when $name', async ({ text }) => {
    const onSave = vi.fn();
    const field = renderText(onSave);
    fireEvent.change(field, { target: { value: text } });
    fireEvent.blur(field);
    await flush();
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Name' }).textContent).toBe('Groceries');
  });

  it('a failed save restores the text', async () => {
    const field = renderText(() => {
      throw new Error('nope');
    });
    fireEvent.change(field, { target: { value: 'Food' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await flush();
    expect(notify.error).toHaveBeenCalledWith("Échec de l’enregistrement");
    expect(screen.getByRole('button', { name: 'Name' }).textContent).toBe('Groceries');
  });
});
