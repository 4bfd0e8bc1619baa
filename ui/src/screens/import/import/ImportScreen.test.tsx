import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, installEventBus, providers, settle, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { ImportComplete } from '../../../types';
import { ImportScreen } from './ImportScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children }: { to: string; children: ReactNode }) => <a href={to}>{children}</a>,
}));


const BUDGET = {
  get_budget_groups: [{ id: 1, name: 'Living', sort_order: 0, created_at: '', is_deleted: false }],
  get_all_budget_categories: [{ id: 11, group_id: 1, name: 'Groceries', target_cents: 60_000, sort_order: 0, created_at: '' }],
};

const RESULT: ImportComplete = {
  transactions: [
    { merchant: 'Market', amount_cents: 1200, date: '2026-03-02', suggested_category_id: 11, confidence: 0.9, propose_category: null },
    { merchant: 'Cafe', amount_cents: 450, date: '2026-03-03', suggested_category_id: 11, confidence: 0.95, propose_category: null },
  ],
  flagged_count: 0,
  auto_count: 2,
  unreadable: [],
  duplicate_indices: [1],
};

let rejectImport: (err: unknown) => void = () => {};

function show() {
  const Providers = providers(testClient());
  render(
    <Providers>
      <ValuesVisibilityProvider>
        <ImportScreen />
      </ValuesVisibilityProvider>
    </Providers>,
  );
}

async function startReading() {
  const before = calls('import_cc_statement').length;
  fireEvent.click(screen.getByRole('button', { name: 'Choose a statement' }));
  // The dialog, the file check and the reading are three calls in a row; a busy machine can take
  // more turns of the event loop than an idle one to reach the last.
  for (let turn = 0; turn < 100 && calls('import_cc_statement').length === before; turn++) await settle();
}

let bus: ReturnType<typeof installEventBus>;

beforeEach(() => {
  localStorage.clear();
  bus = installEventBus();
  answerCommands({
    ...BUDGET,
    'plugin:dialog|open': '/home/me/march.pdf',
    validate_cc_file: { file_name: 'march.pdf', file_path: '/home/me/march.pdf', file_size: 10 },
    import_cc_statement: () => new Promise((_, reject) => (rejectImport = reject)),
    confirm_import: (args: { transactions: unknown[] }) => ({ imported_count: args.transactions.length }),
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the import screen', () => {
  it('follows the events to the review, keeps it as a draft and confirms the checked rows', async () => {
    show();
    await startReading();
    expect(calls('import_cc_statement').at(-1)).toEqual({ file_path: '/home/me/march.pdf' });
    act(() => bus.emit('import:progress', { stage: 'extracting', message: 'AI is reading your statement...' }));
    expect(screen.getByText('Reading transactions').closest('li')?.getAttribute('aria-current')).toBe('step');
    act(() => bus.emit('import:complete', RESULT));
    expect(await screen.findByRole('heading', { name: '2 transactions found' })).toBeTruthy();
    expect(screen.getByText('1 possible duplicate was unticked. Tick it if you want to import it anyway.')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('tavio:import-draft.v1')!).deselected).toEqual([1]);

    fireEvent.click(screen.getByRole('button', { name: 'Import 1 transaction' }));
    expect(await screen.findByRole('heading', { name: 'Import complete' })).toBeTruthy();
    expect(calls('confirm_import')).toEqual([
      { transactions: [{ merchant: 'Market', amount_cents: 1200, budget_category_id: 11, date: '2026-03-02' }] },
    ]);
    expect(localStorage.getItem('tavio:import-draft.v1')).toBeNull();
  });

  it('shows the event’s failure, then the call’s own error object in its place', async () => {
    show();
    await startReading();
    act(() => bus.emit('import:error', { message: 'AI service error: Failed to parse the AI response: x', recoverable: true }));
    expect(screen.getByRole('heading', { name: "The statement couldn't be read" })).toBeTruthy();
    expect(screen.getByText('AI service error: Failed to parse the AI response: x')).toBeTruthy();
    await act(async () => rejectImport({ type: 'not_configured', message: 'AI provider not configured' }));
    expect(await screen.findByRole('heading', { name: "Statement reading isn't set up" })).toBeTruthy();
  });

  it('adds a still-working note after 15 seconds, a timed-out panel after 30, and still takes a late result', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'Date'] });
    show();
    await startReading();
    act(() => vi.advanceTimersByTime(16_000));
    expect(screen.getByText('Still working. Long statements can take a minute.')).toBeTruthy();
    act(() => vi.advanceTimersByTime(15_000));
    expect(screen.getByRole('heading', { name: 'This is taking a while' })).toBeTruthy();
    act(() => bus.emit('import:complete', RESULT));
    expect(screen.getByRole('heading', { name: '2 transactions found' })).toBeTruthy();
  });

  it('offers a saved draft and forgets it on start over', async () => {
    localStorage.setItem(
      'tavio:import-draft.v1',
      JSON.stringify({ transactions: RESULT.transactions, unreadable: [], duplicateIndices: [], fieldOverrides: {}, deselected: [], manualEntries: [], savedAt: '', version: 1 }),
    );
    show();
    expect(screen.getByText("You have 2 reviewed transactions from an earlier import that weren't saved yet.")).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start over' }));
    expect(localStorage.getItem('tavio:import-draft.v1')).toBeNull();
    expect(screen.getByRole('button', { name: 'Choose a statement' })).toBeTruthy();
  });
  it('names the existing group of a proposed category and asks for the merchant of a row typed by hand', async () => {
    const proposed = {
      merchant: 'Paws',
      amount_cents: 2599,
      date: '2026-03-09',
      suggested_category_id: null,
      confidence: 0,
      propose_category: { name: 'Pets', group_id: 1, group_name: null },
    };
    localStorage.setItem(
      'tavio:import-draft.v1',
      JSON.stringify({
        transactions: [RESULT.transactions[0], proposed],
        unreadable: [],
        duplicateIndices: [],
        fieldOverrides: {},
        deselected: [1],
        manualEntries: [{ id: 'm1', merchant: '', amount_cents: 800, budget_category_id: 0, date: '', original: null }],
        savedAt: '',
        version: 1,
      }),
    );
    show();
    fireEvent.click(screen.getByRole('button', { name: 'Resume review' }));
    expect(await screen.findByText('Suggested: Pets in Living')).toBeTruthy();
    expect(screen.getByText('Add the merchant.')).toBeTruthy();
    // A row without its merchant is not imported and does not hold the others back.
    const before = calls('confirm_import').length;
    fireEvent.click(screen.getByRole('button', { name: 'Import 1 transaction' }));
    await waitFor(() => expect(calls('confirm_import')).toHaveLength(before + 1));
    expect(calls('confirm_import').at(-1)).toEqual({
      transactions: [{ merchant: 'Market', amount_cents: 1200, budget_category_id: 11, date: '2026-03-02' }],
    });
  });

  it('reads the dates typed either language’s way, and imports nothing while one is refused', async () => {
    localStorage.setItem(
      'tavio:import-draft.v1',
      JSON.stringify({
        transactions: RESULT.transactions,
        unreadable: [],
        duplicateIndices: [],
        fieldOverrides: {},
        deselected: [],
        manualEntries: [{ id: 'm1', merchant: 'Bakery', amount_cents: 800, budget_category_id: 11, date: '', original: null }],
        savedAt: '',
        version: 1,
      }),
    );
    show();
    fireEvent.click(screen.getByRole('button', { name: 'Resume review' }));
    await screen.findByRole('combobox', { name: 'Date: Market' });
    const typeDate = (label: string, text: string) => {
      const field = screen.getByRole('combobox', { name: label }) as HTMLInputElement;
      fireEvent.change(field, { target: { value: text } });
      fireEvent.blur(field);
      return field;
    };
    expect(typeDate('Date: Market', 'Dec 5, 2026').value).toBe('Dec 5, 2026');
    expect(typeDate('Date (1)', '9 mars 2026').value).toBe('Mar 9, 2026');
    const cafe = typeDate('Date: Cafe', 'Janxyz');

    const before = calls('confirm_import').length;
    fireEvent.click(screen.getByRole('button', { name: 'Import 3 transactions' }));
    await settle();
    expect(calls('confirm_import')).toHaveLength(before);
    expect(document.activeElement).toBe(cafe);
    expect(cafe.value).toBe('Janxyz');
    expect(screen.getByRole('alert').textContent).toBe('Type the date as 2026-01-05 or Jan 5, 2026.');

    typeDate('Date: Cafe', '5 déc. 2026');
    fireEvent.click(screen.getByRole('button', { name: 'Import 3 transactions' }));
    await waitFor(() => expect(calls('confirm_import')).toHaveLength(before + 1));
    expect(calls('confirm_import').at(-1)).toEqual({
      transactions: [
        { merchant: 'Market', amount_cents: 1200, budget_category_id: 11, date: '2026-12-05' },
        { merchant: 'Cafe', amount_cents: 450, budget_category_id: 11, date: '2026-12-05' },
        { merchant: 'Bakery', amount_cents: 800, budget_category_id: 11, date: '2026-03-09' },
      ],
    });
  });
});

describe('a statement file dropped on the import screen', () => {
  const chooser = () => screen.getByTestId('import-drop-target');

  // Each case counts only its own calls.
  beforeEach(() => vi.clearAllMocks());

  async function dropOnWindow(payload: unknown) {
    await settle();
    act(() => bus.emit('window:file-dropped', payload));
    await settle();
  }

  it('goes through the file check and starts the import with the path the check returned', async () => {
    answerCommands({
      ...BUDGET,
      validate_cc_file: (args: { file_path: string }) => ({ file_name: 'March.pdf', file_path: args.file_path + '.checked', file_size: 10 }),
      import_cc_statement: () => new Promise(() => {}),
    });
    show();
    await dropOnWindow({ kind: 'file', path: '/home/me/Downloads/March.pdf' });
    await waitFor(() => expect(calls('import_cc_statement')).toHaveLength(1));
    expect(calls('validate_cc_file')).toEqual([{ file_path: '/home/me/Downloads/March.pdf' }]);
    expect(calls('import_cc_statement')).toEqual([{ file_path: '/home/me/Downloads/March.pdf.checked' }]);
    expect(calls('plugin:dialog|open')).toEqual([]);
  });

  it('shows the file check’s refusal beside the chooser and starts nothing', async () => {
    answerCommands({
      ...BUDGET,
      validate_cc_file: () => {
        throw { type: 'file', message: 'Only images and PDFs supported' };
      },
    });
    show();
    await dropOnWindow({ kind: 'file', path: '/home/me/notes.txt' });
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Only images and PDFs supported');
    expect(calls('import_cc_statement')).toEqual([]);
    // The chooser stays, ready for another file.
    expect(screen.getByRole('button', { name: 'Choose a statement' })).toBeTruthy();
  });

  it.each([
    [{ kind: 'folder' }, "That's a folder. Drop one statement file: a PDF, PNG or JPEG."],
    [{ kind: 'several' }, 'Drop one statement file at a time.'],
    [{ kind: 'other' }, 'Only a file from this computer can be dropped here.'],
    [{ kind: 'file' }, 'Only a file from this computer can be dropped here.'],
    [{ kind: 'file', path: '' }, 'Only a file from this computer can be dropped here.'],
    [null, 'Only a file from this computer can be dropped here.'],
  ])('refuses %j with a message and no call', async (payload, message) => {
    show();
    await dropOnWindow(payload);
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(calls('validate_cc_file')).toEqual([]);
    expect(calls('import_cc_statement')).toEqual([]);
  });

  it('is not taken while an earlier review is offered', async () => {
    localStorage.setItem(
      'tavio:import-draft.v1',
      JSON.stringify({ transactions: RESULT.transactions, unreadable: [], duplicateIndices: [], fieldOverrides: {}, deselected: [], manualEntries: [], savedAt: '', version: 1 }),
    );
    show();
    await dropOnWindow({ kind: 'file', path: '/home/me/march.pdf' });
    expect(calls('validate_cc_file')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Resume review' })).toBeTruthy();
  });

  it('shows the drop target while files are over the screen, and not for dragged text', () => {
    show();
    expect(chooser().className).not.toContain('import__drop--over');
    expect(screen.getByText('Or drop the file anywhere on this screen.')).toBeTruthy();

    fireEvent.dragEnter(document.body, { dataTransfer: { types: ['text/plain'] } });
    expect(chooser().className).not.toContain('import__drop--over');

    const files = { dataTransfer: { types: ['Files'], dropEffect: 'none' } };
    fireEvent.dragEnter(document.body, files);
    // Moving onto an element inside: entered before the outer one is left.
    fireEvent.dragEnter(chooser(), files);
    fireEvent.dragLeave(document.body, files);
    expect(chooser().className).toContain('import__drop--over');
    expect(screen.getByText('Drop a statement here')).toBeTruthy();
    // The page accepts the drop, so the browser does not open the file in its place.
    expect(fireEvent.dragOver(chooser(), files)).toBe(false);
    fireEvent.dragLeave(chooser(), files);
    expect(chooser().className).not.toContain('import__drop--over');
    expect(screen.getByText('Or drop the file anywhere on this screen.')).toBeTruthy();
  });

  it('ends the drop target when the desktop window takes the drop', async () => {
    show();
    fireEvent.dragEnter(chooser(), { dataTransfer: { types: ['Files'] } });
    expect(chooser().className).toContain('import__drop--over');
    await dropOnWindow({ kind: 'several' });
    expect(chooser().className).not.toContain('import__drop--over');
  });

  it('shows the drop target for a list of addresses, which is how the desktop window’s page sees files', () => {
    show();
    const addresses = { dataTransfer: { types: ['text/uri-list', 'text/html'] } };
    fireEvent.dragEnter(chooser(), addresses);
    expect(chooser().className).toContain('import__drop--over');
    expect(fireEvent.dragOver(chooser(), addresses)).toBe(false);
    fireEvent.dragLeave(chooser(), addresses);
    expect(chooser().className).not.toContain('import__drop--over');
  });

  it('refuses a link dropped on the page itself, with no call', () => {
    show();
    const link = { dataTransfer: { types: ['text/uri-list', 'text/plain'] } };
    fireEvent.dragEnter(chooser(), link);
    expect(fireEvent.drop(chooser(), link)).toBe(false);
    expect(screen.getByRole('alert').textContent).toBe('Only a file from this computer can be dropped here.');
    expect(calls('validate_cc_file')).toEqual([]);
  });

  it('says in a browser tab, which is given no path, that files are chosen in the desktop window', () => {
    show();
    const files = { dataTransfer: { types: ['Files'], files: [new File(['%PDF-1.4'], 'march.pdf')] } };
    fireEvent.dragEnter(chooser(), files);
    expect(fireEvent.drop(chooser(), files)).toBe(false);
    expect(screen.getByRole('alert').textContent).toBe('File choosing is available in the desktop window.');
    expect(chooser().className).not.toContain('import__drop--over');
    expect(calls('validate_cc_file')).toEqual([]);
  });
});
