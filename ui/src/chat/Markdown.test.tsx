import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { Markdown, safeHref } from './Markdown';
import { openUrl } from '../shell/addons';

vi.mock('../shell/addons', () => ({ openUrl: vi.fn(() => Promise.resolve(null)) }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('assistant Markdown', () => {
  it('keeps raw HTML as visible text and builds no element from it', () => {
    const { container } = render(
      <Markdown text={'Look <img src=x onerror="alert(1)"> here\n\n<script>alert(2)</script>\n\n<a href="javascript:alert(3)">x</a>'} />,
    );
    expect(container.querySelector('img, script, [onerror]')).toBeNull();
    expect(container.querySelector('a')).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(container.textContent).toContain('<script>alert(2)</script>');
  });

  it.each([
    ['[x](javascript:alert(1))', null],
    ['[x](JAVASCRIPT:alert(1))', null],
    ['[x](data:text/html,hi)', null],
    ['[x](vbscript:msgbox)', null],
    ['[x](/settings)', null],
    ['[x](file:///etc/passwd)', null],
    ['[x](https://example.com/a)', 'https://example.com/a'],
    ['[x](http://example.com)', 'http://example.com'],
    ['[x](mailto:help@example.com)', 'mailto:help@example.com'],
  ])('%s keeps only a safe address', (source, href) => {
    const { container } = render(<Markdown text={source} />);
    const link = container.querySelector('a');
    if (href === null) {
      expect(link).toBeNull();
      expect(container.textContent).toBe('x');
    } else {
      expect(link?.getAttribute('href')).toBe(href);
      expect(link?.getAttribute('target')).toBe('_blank');
      expect(link?.getAttribute('rel')).toBe('noopener noreferrer');
    }
  });

  it('opens a link through the shell, outside the window', () => {
    const { getByRole } = render(<Markdown text="[docs](https://example.com/docs)" />);
    const event = fireEvent.click(getByRole('link', { name: 'docs' }));
    expect(event).toBe(false);
    expect(openUrl).toHaveBeenCalledWith('https://example.com/docs');
  });

  it('loads no image, remote or not, and shows its description', () => {
    const { container } = render(<Markdown text={'![a chart](https://tracker.example/p.png) ![](x.png)'} />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toContain('a chart');
  });

  it('draws the GitHub extensions: tables with scoped headers, task lists, strikethrough with two tildes', () => {
    const { container } = render(<Markdown text={'| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n\n~~gone~~ ~kept~'} />);
    expect(container.querySelectorAll('th[scope="col"]')).toHaveLength(2);
    expect(container.querySelector('.chat-md__table table')).not.toBeNull();
    expect(container.querySelector('input[type="checkbox"]')).not.toBeNull();
    expect(container.querySelectorAll('del')).toHaveLength(1);
    expect(container.textContent).toContain('~kept~');
  });

  it('draws release notes with their line breaks and every heading as one small section heading', () => {
    const text = '# Big\n## Faster reports\nLine one\nline two\n\n- first\n  second';
    const notes = render(<Markdown text={text} keepLineBreaks sectionHeadings />).container;
    expect([...notes.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((h) => `${h.tagName} ${h.textContent}`)).toEqual([
      'H3 Big',
      'H3 Faster reports',
    ]);
    const drawn = (selector: string) => notes.querySelector(selector)?.innerHTML.replaceAll('\n', '');
    expect(drawn('p')).toBe('Line one<br>line two');
    expect(drawn('li')).toBe('first<br>second');
    cleanup();
    // An answer keeps Markdown's own rule: a single line break is a space.
    const answer = render(<Markdown text={text} />).container;
    expect(answer.querySelector('h1')?.textContent).toBe('Big');
    expect(answer.querySelector('br')).toBeNull();
  });

  it('safeHref trims and refuses what is not text', () => {
    expect(safeHref('  https://a.example ')).toBe('https://a.example');
    expect(safeHref(undefined)).toBeNull();
    expect(safeHref(' javascript:x')).toBeNull();
  });
});
