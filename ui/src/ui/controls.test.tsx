import { afterEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import {
  BulkBar,
  Calendar,
  ChartTable,
  Checkbox,
  ConfirmDialog,
  DatePicker,
  refusedInput,
  Dialog,
  DialogContent,
  DialogTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  InfoTip,
  MaskedFigure,
  Meter,
  meterPercent,
  PillTabs,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  SlideOverPanel,
  StepMeter,
  Stat,
  Switch,
  Table,
  TableBody,
  TableCell,
  TableHead,
  TableHeader,
  TableRow,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
} from './index';
import { labelShown } from './Charts';
import { makeI18n, withI18n } from './test-i18n';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const wrapper = withI18n(makeI18n('en'));

describe('Table', () => {
  it('activates a row on click or on Enter pressed on the row itself', () => {
    const onActivate = vi.fn();
    render(
      <Table>
        <TableBody>
          <TableRow onActivate={onActivate}>
            <TableCell>Rent</TableCell>
            <TableCell>
              <button type="button">Edit</button>
            </TableCell>
          </TableRow>
        </TableBody>
      </Table>,
    );
    const row = screen.getAllByRole('row')[0]!;
    expect(row.tabIndex).toBe(0);

    fireEvent.keyDown(row, { key: 'Enter' });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Edit' }), { key: 'Enter' });
    fireEvent.keyDown(row, { key: ' ' });
    expect(onActivate).toHaveBeenCalledTimes(1);
    fireEvent.click(row);
    expect(onActivate).toHaveBeenCalledTimes(2);
  });

  it('a sortable heading is a button that tells its direction', () => {
    const onSort = vi.fn();
    render(
      <Table>
        <TableHeader>
          <TableRow>
            <TableHead sortable sortDirection="desc" onSort={onSort} numeric>
              Amount
            </TableHead>
            <TableHead>Name</TableHead>
          </TableRow>
        </TableHeader>
      </Table>,
    );
    const [amount, name] = screen.getAllByRole('columnheader');
    expect(amount!.getAttribute('aria-sort')).toBe('descending');
    expect(name!.hasAttribute('aria-sort')).toBe(false);
    fireEvent.click(within(amount!).getByRole('button', { name: 'Amount' }));
    expect(onSort).toHaveBeenCalledOnce();
  });
});

describe('ChartTable', () => {
  it("gives a chart's figures as a captioned table, clipped out of the layout", () => {
    const { container } = render(
      <ChartTable
        caption="Net worth over time"
        columns={['Date', 'Total']}
        rows={[
          { key: '2026-01-31', label: 'Jan 31, 2026', cells: ['$1,000.00'] },
          { key: '2026-02-28', label: 'Feb 28, 2026', cells: ['$1,250.00'] },
        ]}
      />,
    );
    const table = screen.getByRole('table', { name: 'Net worth over time' });
    expect(within(table).getAllByRole('columnheader').map((c) => c.textContent)).toEqual(['Date', 'Total']);
    expect(within(table).getAllByRole('rowheader').map((c) => c.textContent)).toEqual(['Jan 31, 2026', 'Feb 28, 2026']);
    expect(within(table).getAllByRole('cell').map((c) => c.textContent)).toEqual(['$1,000.00', '$1,250.00']);
    // A table ignores a height: the clipping box must be its parent.
    expect(container.firstElementChild?.className).toBe('ui-sr-only');
    expect(table.parentElement).toBe(container.firstElementChild);
  });
});

describe('BarChart labels', () => {
  // Twelve month labels `widest` px wide, one every `pitch` px: the indexes drawn.
  it.each([
    [40, 60, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
    [50, 48, [1, 3, 5, 7, 9, 11]],
    [50, 20, [3, 7, 11]],
    // Not measured yet: every label.
    [50, 0, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
  ])('labels %i px wide every %i px: %j, the last always', (widest, pitch, shown) => {
    expect([...Array(12).keys()].filter((i) => labelShown(i, 12, widest, pitch))).toEqual(shown);
  });
});

describe('BulkBar', () => {
  it('Escape anywhere clears the selection, only while the bar is shown', () => {
    const onClear = vi.fn();
    const { unmount } = render(<BulkBar countLabel="2 selected" sum="$12.00" onClear={onClear} />);
    expect(screen.getByText('2 selected').closest('[aria-live]')?.getAttribute('aria-live')).toBe('polite');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClear).toHaveBeenCalledOnce();
    unmount();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClear).toHaveBeenCalledOnce();
  });
});

describe('toggles', () => {
  it('pill tabs mark the chosen option pressed and report a new choice', () => {
    function Harness() {
      const [value, setValue] = useState<'3' | '6' | '12'>('3');
      return <PillTabs options={['3', '6', '12'] as const} labels={{ '3': '3M' }} value={value} onChange={setValue} label="Window" />;
    }
    render(<Harness />);
    expect(screen.getByRole('button', { name: '3M' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: '12' }));
    expect(screen.getByRole('button', { name: '12' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: '3M' }).getAttribute('aria-pressed')).toBe('false');
  });

  it('checkbox and switch expose their state', () => {
    const onChecked = vi.fn();
    render(
      <>
        <Checkbox aria-label="All rows" indeterminate />
        <Checkbox aria-label="Row" checked={false} onCheckedChange={onChecked} />
        <Switch aria-label="Active" checked />
      </>,
    );
    expect(screen.getByRole('checkbox', { name: 'All rows' }).getAttribute('aria-checked')).toBe('mixed');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Row' }));
    expect(onChecked).toHaveBeenCalledWith(true);
    expect(screen.getByRole('switch', { name: 'Active' }).getAttribute('aria-checked')).toBe('true');
  });
});

describe('meters and figures', () => {
  it.each([
    { value: 150, min: 0, max: 100, width: 100 },
    { value: -5, min: 0, max: 100, width: 0 },
    { value: 1, min: 0, max: 3, width: 33.3 },
    { value: 2, min: 0, max: 3, width: 66.7 },
    { value: 5, min: 0, max: 0, width: 0 },
    { value: 5, min: 10, max: 10, width: 0 },
    { value: 15, min: 10, max: 20, width: 50 },
  ])('meter $value of $min..$max is $width% wide', ({ value, min, max, width }) => {
    expect(meterPercent(value, min, max)).toBe(width);
  });

  it('meters are progress bars with their values', () => {
    render(
      <>
        <Meter value={150} label="Budget used" valueText="150%" />
        <StepMeter completed={7} total={5} label="Setup" />
      </>,
    );
    const meter = screen.getByRole('progressbar', { name: 'Budget used' });
    expect(meter.getAttribute('aria-valuenow')).toBe('150');
    expect(meter.getAttribute('aria-valuetext')).toBe('150%');
    expect((meter.firstElementChild as HTMLElement).style.width).toBe('100%');
    const steps = screen.getByRole('progressbar', { name: 'Setup' });
    expect(steps.getAttribute('aria-valuenow')).toBe('5');
    expect(steps.querySelectorAll('.is-filled')).toHaveLength(5);
  });

  it('a masked figure keeps its shape and reads its label', () => {
    render(
      <>
        <MaskedFigure text="-$1,234.56" label="Montant masqué" />
        <Stat label="Net worth" value={<strong>42</strong>} masked />
      </>,
    );
    const figure = screen.getByText('Montant masqué').parentElement!;
    expect(figure.querySelector('[aria-hidden="true"]')!.textContent).toBe('-$•,•••.••');
    expect(screen.getByText('Amount hidden').previousElementSibling!.textContent).toBe('••••');
  });
});

describe('Dialog and SlideOverPanel', () => {
  it('a dialog closes on Escape, labels its close button and gives the focus back', () => {
    vi.useFakeTimers();
    function Harness() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Delete
          </button>
          <Dialog open={open} onOpenChange={setOpen}>
            <DialogContent aria-describedby={undefined}>
              <DialogTitle>Delete account</DialogTitle>
            </DialogContent>
          </Dialog>
        </>
      );
    }
    render(<Harness />);
    const opener = screen.getByRole('button', { name: 'Delete' });
    opener.focus();
    fireEvent.click(opener);
    expect(screen.getByRole('dialog', { name: 'Delete account' })).toBeTruthy();
    const close = screen.getByRole('button', { name: 'Close' });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(close, { key: 'Escape' });
    act(() => vi.runAllTimers());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('a dialog whose field takes the focus at once still gives it back; once its opener is gone, to its twin', () => {
    vi.useFakeTimers();
    function Harness() {
      const [open, setOpen] = useState(false);
      const [saved, setSaved] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setOpen(true)}>
            Add expense
          </button>
          {/* The empty list's own button, gone once there is a row. */}
          {!saved && (
            <button type="button" onClick={() => setOpen(true)}>
              Add expense
            </button>
          )}
          {open && (
            <Dialog open onOpenChange={() => setOpen(false)}>
              <DialogContent aria-describedby={undefined}>
                <DialogTitle>Add expense</DialogTitle>
                <input aria-label="Merchant" autoFocus />
                <button
                  type="button"
                  onClick={() => {
                    setSaved(true);
                    setOpen(false);
                  }}
                >
                  Save
                </button>
              </DialogContent>
            </Dialog>
          )}
        </>
      );
    }
    render(<Harness />);
    const [header, empty] = screen.getAllByRole('button', { name: 'Add expense' });
    header!.focus();
    fireEvent.click(header!);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Merchant' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    act(() => vi.runAllTimers());
    expect(document.activeElement).toBe(header);

    empty!.focus();
    fireEvent.click(empty!);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    act(() => vi.runAllTimers());
    expect(empty!.isConnected).toBe(false);
    expect(document.activeElement).toBe(header);
  });

  it('after a delete asked from a row, the focus goes to the next row', () => {
    vi.useFakeTimers();
    function Harness() {
      const [rows, setRows] = useState(['Bakery', 'Cafe']);
      const [asking, setAsking] = useState<string | null>(null);
      return (
        <>
          <ul>
            {rows.map((name) => (
              <li key={name}>
                <button type="button" onClick={() => setAsking(name)}>
                  Delete {name}
                </button>
              </li>
            ))}
          </ul>
          <ConfirmDialog
            open={asking !== null}
            title="Delete expense"
            description="It goes for good."
            confirmLabel="Delete"
            onConfirm={() => {
              setRows(rows.filter((r) => r !== asking));
              setAsking(null);
            }}
            onCancel={() => setAsking(null)}
          />
        </>
      );
    }
    render(<Harness />);
    const first = screen.getByRole('button', { name: 'Delete Bakery' });
    first.focus();
    fireEvent.click(first);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    act(() => vi.runAllTimers());
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Delete Cafe' }));
  });

  it.each([
    ['en', 'Close', 'Close panel'],
    ['fr', 'Fermer', 'Fermer le panneau'],
  ] as const)('the closing crosses of a dialog and a panel are named in %s', (lng, dialogClose, panelClose) => {
    const lookIn = withI18n(makeI18n(lng));
    const { unmount } = render(
      <Dialog open>
        <DialogContent aria-describedby={undefined}>
          <DialogTitle>Delete account</DialogTitle>
        </DialogContent>
      </Dialog>,
      { wrapper: lookIn },
    );
    expect(screen.getByRole('button', { name: dialogClose })).toBeTruthy();
    unmount();
    render(
      <SlideOverPanel open onClose={vi.fn()} title="New expense">
        <p>Nothing to fill in</p>
      </SlideOverPanel>,
      { wrapper: lookIn },
    );
    expect(screen.getByRole('button', { name: panelClose })).toBeTruthy();
  });

  function PanelHarness({ withField = true }: { withField?: boolean }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          Add expense
        </button>
        <SlideOverPanel open={open} onClose={() => setOpen(false)} title="New expense" description="Record a purchase">
          {withField ? <input aria-label="Merchant" /> : <p>Nothing to fill in</p>}
        </SlideOverPanel>
      </>
    );
  }

  it('a panel puts the focus in its first field after 100ms and gives it back on Escape', () => {
    vi.useFakeTimers();
    render(<PanelHarness />);
    const opener = screen.getByRole('button', { name: 'Add expense' });
    opener.focus();
    fireEvent.click(opener);

    const panel = screen.getByRole('dialog', { name: 'New expense' });
    expect(panel.getAttribute('aria-describedby')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Close panel' })).toBeTruthy();
    const field = screen.getByRole('textbox', { name: 'Merchant' });
    expect(document.activeElement).not.toBe(field);
    act(() => vi.advanceTimersByTime(100));
    expect(document.activeElement).toBe(field);

    fireEvent.keyDown(field, { key: 'Escape' });
    act(() => vi.runAllTimers());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('a panel without fields takes the focus itself, not its close button', () => {
    vi.useFakeTimers();
    render(<PanelHarness withField={false} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add expense' }));
    act(() => vi.advanceTimersByTime(100));
    expect(document.activeElement).toBe(screen.getByRole('dialog', { name: 'New expense' }));
  });
});

describe('Calendar and DatePicker', () => {
  const today = new Date(2026, 0, 15);

  it('moves by day, week and month with the keyboard and chooses a day', () => {
    const onSelect = vi.fn();
    render(<Calendar selected={new Date(2026, 0, 30)} onSelect={onSelect} today={today} autoFocus />, { wrapper });
    const focused = () => document.activeElement as HTMLElement;
    expect(focused().getAttribute('aria-label')).toBe('Friday, January 30, 2026');

    fireEvent.keyDown(focused(), { key: 'ArrowRight' });
    expect(focused().getAttribute('aria-label')).toBe('Saturday, January 31, 2026');
    fireEvent.keyDown(focused(), { key: 'ArrowDown' });
    expect(focused().getAttribute('aria-label')).toBe('Saturday, February 7, 2026');
    expect(screen.getByRole('grid', { name: 'February 2026' })).toBeTruthy();
    fireEvent.keyDown(focused(), { key: 'Home' });
    expect(focused().getAttribute('aria-label')).toBe('Sunday, February 1, 2026');
    fireEvent.keyDown(focused(), { key: 'PageUp' });
    expect(focused().getAttribute('aria-label')).toBe('Thursday, January 1, 2026');
    fireEvent.keyDown(focused(), { key: 'PageDown', shiftKey: true });
    expect(focused().getAttribute('aria-label')).toBe('Friday, January 1, 2027');

    fireEvent.click(focused());
    expect(onSelect).toHaveBeenCalledWith(new Date(2027, 0, 1));
  });

  it('stays within its first and last month', () => {
    render(
      <Calendar today={today} startMonth={new Date(2026, 0, 1)} endMonth={new Date(2026, 1, 1)} autoFocus />,
      { wrapper },
    );
    expect((screen.getByRole('button', { name: 'December 2025' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'PageUp' });
    expect(document.activeElement!.getAttribute('aria-label')).toBe('Thursday, January 15, 2026');
    expect(screen.getByRole('button', { name: 'Sunday, December 28, 2025' })).toHaveProperty('disabled', true);
  });

  it.each(['', '2026-13-01', '2026-02-30', 'tomorrow'])('a date picker given "%s" shows its placeholder', (value) => {
    render(<DatePicker value={value} onChange={vi.fn()} today={today} aria-labelledby="x" />, { wrapper });
    const field = screen.getByRole('combobox') as HTMLInputElement;
    expect(field.value).toBe('');
    expect(field.placeholder).toBe('Pick a date');
  });

  it.each([
    { typed: '2026-03-09', reports: '2026-03-09', shows: 'Mar 9, 2026' },
    { typed: '2026/3/9', reports: '2026-03-09', shows: 'Mar 9, 2026' },
    { typed: 'mar 9 2026', reports: '2026-03-09', shows: 'Mar 9, 2026' },
    { typed: 'March 9, 2026', reports: '2026-03-09', shows: 'Mar 9, 2026' },
    { typed: '', reports: '', shows: '' },
    // Either language's way is read whatever the interface language; the date shows in the latter.
    { typed: '17 déc. 2026', reports: '2026-12-17', shows: 'Dec 17, 2026' },
    { typed: 'août 3, 2026', reports: '2026-08-03', shows: 'Aug 3, 2026' },
    { lng: 'fr', typed: '17 déc. 2026', reports: '2026-12-17', shows: '17 déc. 2026' },
    { lng: 'fr', typed: '17 DEC 2026', reports: '2026-12-17', shows: '17 déc. 2026' },
    { lng: 'fr', typed: '1er janvier 2026', reports: '2026-01-01', shows: '1er janv. 2026' },
    { lng: 'fr', typed: '5 févr 2026', reports: '2026-02-05', shows: '5 févr. 2026' },
    { lng: 'fr', typed: '9 sept. 2026', reports: '2026-09-09', shows: '9 sept. 2026' },
    { lng: 'fr', typed: '4 juin 2026', reports: '2026-06-04', shows: '4 juin 2026' },
    { lng: 'fr', typed: '2026-03-09', reports: '2026-03-09', shows: '9 mars 2026' },
    { lng: 'fr', typed: 'Mar 9, 2026', reports: '2026-03-09', shows: '9 mars 2026' },
  ])('a date typed as "$typed" is read on leaving the field', ({ lng = 'en', typed, reports, shows }) => {
    const onChange = vi.fn();
    function Harness() {
      const [value, setValue] = useState('2026-01-05');
      return (
        <DatePicker
          value={value}
          onChange={(v) => {
            onChange(v);
            setValue(v);
          }}
          today={today}
          aria-label="Date"
        />
      );
    }
    render(<Harness />, { wrapper: lng === 'en' ? wrapper : withI18n(makeI18n('fr')) });
    const field = screen.getByRole('combobox', { name: 'Date' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(onChange).toHaveBeenCalledWith(reports);
    expect(field.value).toBe(shows);
  });

  it.each(['2026-02-30', '9/3/2026', 'tomorrow', '31 juin 2026', 'jui 5, 2026', '5er mai 2026', 'ja 5 2026', 'Janxyz 5, 2026'])('"%s" typed stays with its reason and is not reported', (typed) => {
    const onChange = vi.fn();
    render(<DatePicker value="2026-01-05" onChange={onChange} today={today} aria-label="Date" />, { wrapper });
    const field = screen.getByRole('combobox', { name: 'Date' }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    expect(onChange).not.toHaveBeenCalled();
    expect(field.value).toBe(typed);
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(refusedInput(document.body)).toBe(field);
    expect(screen.getByRole('alert').textContent).toBe('Type the date as 2026-01-05 or Jan 5, 2026.');
  });

  it('a refused date says in French how to write it the French way', () => {
    render(<DatePicker value="" onChange={vi.fn()} today={today} aria-label="Date" />, { wrapper: withI18n(makeI18n('fr')) });
    const field = screen.getByRole('combobox', { name: 'Date' });
    fireEvent.change(field, { target: { value: 'demain' } });
    fireEvent.blur(field);
    expect(screen.getByRole('alert').textContent).toBe('Tapez la date sous la forme 2026-01-05 ou 5 janv. 2026.');
  });

  it('a date picker shows the date in the interface language and reports the chosen day', () => {
    function Harness() {
      const [value, setValue] = useState('2026-01-05');
      return <DatePicker value={value} onChange={setValue} today={today} />;
    }
    render(<Harness />, { wrapper: withI18n(makeI18n('fr')) });
    const field = screen.getByRole('combobox') as HTMLInputElement;
    expect(field.value).toBe('5 janv. 2026');
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    const day = document.activeElement as HTMLElement;
    expect(day.getAttribute('aria-label')).toBe('lundi 5 janvier 2026');
    fireEvent.keyDown(day, { key: 'ArrowDown' });
    fireEvent.click(document.activeElement!);
    expect(screen.queryByRole('grid')).toBeNull();
    expect(field.value).toBe('12 janv. 2026');
    fireEvent.click(screen.getByRole('button', { name: 'Ouvrir le calendrier' }));
    expect(screen.getByRole('grid')).toBeTruthy();
  });
});

describe('primitives by keyboard', () => {
  it('a select opens from its trigger and the chosen item is reported', () => {
    const onValueChange = vi.fn();
    render(
      <Select onValueChange={onValueChange}>
        <SelectTrigger aria-label="Account type">
          <SelectValue placeholder="Choose" />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value="chequing">Chequing</SelectItem>
          <SelectItem value="savings">Savings</SelectItem>
        </SelectContent>
      </Select>,
    );
    fireEvent.keyDown(screen.getByRole('combobox', { name: 'Account type' }), { key: 'Enter' });
    const option = screen.getByRole('option', { name: 'Savings' });
    fireEvent.keyDown(option, { key: 'Enter' });
    expect(onValueChange).toHaveBeenCalledWith('savings');
  });

  it('a dropdown menu opens with the keyboard and runs an item', () => {
    const onSelect = vi.fn();
    render(
      <DropdownMenu>
        <DropdownMenuTrigger>Actions</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem onSelect={onSelect} variant="destructive">
            Delete
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    fireEvent.keyDown(screen.getByRole('button', { name: 'Actions' }), { key: 'Enter' });
    fireEvent.keyDown(screen.getByRole('menuitem', { name: 'Delete' }), { key: 'Enter' });
    expect(onSelect).toHaveBeenCalledOnce();
  });

  it('an info tip shows its content when its button takes the focus', () => {
    render(<InfoTip label="About this figure">Averaged over three months</InfoTip>);
    fireEvent.focus(screen.getByRole('button', { name: 'About this figure' }));
    expect(screen.getByRole('tooltip').textContent).toContain('Averaged over three months');
  });

  it('tabs switch with the arrow keys', async () => {
    render(
      <Tabs defaultValue="a">
        <TabsList variant="line" aria-label="Sections">
          <TabsTrigger value="a">Spending</TabsTrigger>
          <TabsTrigger value="b">Income</TabsTrigger>
        </TabsList>
        <TabsContent value="a">Spending panel</TabsContent>
        <TabsContent value="b">Income panel</TabsContent>
      </Tabs>,
    );
    const first = screen.getByRole('tab', { name: 'Spending' });
    first.focus();
    fireEvent.keyDown(first, { key: 'ArrowRight' });
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Income' }));
  });
});
