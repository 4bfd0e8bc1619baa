import { useLayoutEffect, type RefObject } from 'react';
import { refitOnResize } from '../../../ui/refit';

/** The narrowest the category column may get before the actions stack under each other. */
const NAME_ROOM = 140;
/** A cell's padding on each side (budget.css): at rest, and in a narrow box. */
const PAD = 12;
const NARROW_PAD = 8;

/**
 * Sizes the columns of every group's table under `root` to what they hold: the figure columns at
 * least as wide as the widest figure the screen shows (`.budget__figure`, up to twelve digits and
 * their separators, whatever the language writes), the actions column as wide as its buttons, so
 * every group's table lines up with the others and no figure runs into its neighbour. When the box
 * is too narrow for one line of actions beside the figures, `data-narrow` stacks them and tightens
 * the cells. Measured again after every render, on every resize and once the fonts are in.
 */
export function useBudgetColumns(root: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const screen = root.current;
    if (!screen) return;
    const fit = () => {
      const widestFigure = () => {
        let widest = 0;
        for (const el of screen.querySelectorAll<HTMLElement>('.budget__figure:not(input)')) {
          widest = Math.max(widest, el.scrollWidth, el.getBoundingClientRect().width);
        }
        return Math.ceil(widest);
      };
      // One line of actions, and stacked: the arrows on one line, the last button under them.
      let line = 0;
      let stacked = 0;
      for (const cell of screen.querySelectorAll<HTMLElement>('.budget__actions')) {
        const buttons = [...cell.children].map((b) => b.getBoundingClientRect().width);
        const gap = parseFloat(getComputedStyle(cell).columnGap) || 0;
        const span = (widths: number[]) => widths.reduce((a, b) => a + b, 0) + gap * Math.max(0, widths.length - 1);
        line = Math.max(line, span(buttons));
        stacked = Math.max(stacked, span(buttons.slice(0, -1)), buttons[buttons.length - 1] ?? 0);
      }
      const box = screen.querySelector<HTMLElement>('.budget__group .ui-table-container')?.clientWidth ?? 0;
      // The target and spent columns take 15 % of the box, what is left 20 %, or more for the figure.
      const columns = (figure: number, pad: number) => ({
        figure: Math.max(Math.round(box * 0.15), figure + 2 * pad),
        standing: Math.max(Math.round(box * 0.2), figure + 2 * pad),
      });
      // A narrow box draws the figures at 13 px instead of 14 (budget.css): the choice is made at
      // the wider size, so that it never flips back and forth.
      const drawn = widestFigure();
      const atRest = columns(screen.hasAttribute('data-narrow') ? Math.ceil((drawn * 14) / 13) : drawn, PAD);
      const narrow = box > 0 && box < NAME_ROOM + 2 * atRest.figure + atRest.standing + line + 2 * PAD;
      screen.toggleAttribute('data-narrow', narrow);
      const pad = narrow ? NARROW_PAD : PAD;
      const sized = columns(widestFigure(), pad);
      // Lengths, not percentages: a table column ignores a width that mixes the two.
      screen.style.setProperty('--budget-figure-column', `${sized.figure}px`);
      screen.style.setProperty('--budget-standing-column', `${sized.standing}px`);
      screen.style.setProperty('--budget-actions-column', `${Math.ceil(narrow ? stacked : line) + 2 * pad}px`);
    };
    return refitOnResize(screen, fit);
  });
}
