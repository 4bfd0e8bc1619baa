// Markdown from outside the interface (the assistant's finished answers, an update's release notes)
// as GitHub-flavoured Markdown, drawn as React elements only: raw HTML stays visible text, only
// http, https and mailto links are kept (they open outside the window), and no image is loaded
// (its description is shown instead).

import type { ComponentProps, MouseEvent } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { openUrl } from '../shell/addons';
import './markdown.css';

const SAFE_SCHEME = /^(https?|mailto):/i;

/** The address a link may keep, or null: only absolute http, https and mailto addresses. */
export function safeHref(href: string | null | undefined): string | null {
  if (typeof href !== 'string') return null;
  const trimmed = href.trim();
  return SAFE_SCHEME.test(trimmed) ? trimmed : null;
}

function ExternalLink({ href, children }: ComponentProps<'a'>) {
  const safe = safeHref(href);
  if (safe === null) return <span className="chat-md__inert-link">{children}</span>;
  const open = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    openUrl(safe).catch(() => {
      // The shell refused or could not start a browser; the address stays readable in the text.
    });
  };
  return (
    <a href={safe} target="_blank" rel="noopener noreferrer" onClick={open}>
      {children}
    </a>
  );
}

function ImageText({ alt }: ComponentProps<'img'>) {
  return alt ? <span className="chat-md__image-text">{alt}</span> : null;
}

const components: Components = {
  a: ExternalLink,
  img: ImageText,
  table: ({ children }) => (
    <div className="chat-md__table">
      <table>{children}</table>
    </div>
  ),
  th: ({ children, style }) => (
    <th scope="col" style={style}>
      {children}
    </th>
  ),
};

const SectionHeading = ({ children }: ComponentProps<'h1'>) => <h3 className="chat-md__section">{children}</h3>;

/** Every heading level drawn as the same small section heading. */
const sectionComponents: Components = {
  ...components,
  h1: SectionHeading,
  h2: SectionHeading,
  h3: SectionHeading,
  h4: SectionHeading,
  h5: SectionHeading,
  h6: SectionHeading,
};

/** Nothing but the schemes above survives; every other address becomes empty. */
const urlTransform = (url: string) => safeHref(url) ?? '';

interface MdNode {
  type: string;
  value?: string;
  children?: MdNode[];
}

/** Each line break inside a text (of a paragraph, a list item, a heading) becomes a drawn break. */
function keepLineBreaks(node: MdNode): void {
  if (!node.children) return;
  const out: MdNode[] = [];
  for (const child of node.children) {
    if (child.type === 'text' && child.value?.includes('\n')) {
      child.value.split('\n').forEach((part, i) => {
        if (i > 0) out.push({ type: 'break' });
        if (part) out.push({ type: 'text', value: part });
      });
    } else {
      keepLineBreaks(child);
      out.push(child);
    }
  }
  node.children = out;
}

const remarkLineBreaks = () => (tree: MdNode) => keepLineBreaks(tree);

type Plugins = ComponentProps<typeof ReactMarkdown>['remarkPlugins'];
const REMARK_PLUGINS: Plugins = [[remarkGfm, { singleTilde: false }]];
const REMARK_PLUGINS_WITH_BREAKS: Plugins = [...REMARK_PLUGINS, remarkLineBreaks];

interface MarkdownProps {
  text: string;
  /** Line breaks inside paragraphs and list items are drawn, as in release notes. */
  keepLineBreaks?: boolean;
  /** Every heading level is the same small section heading, as in release notes. */
  sectionHeadings?: boolean;
}

export function Markdown({ text, keepLineBreaks = false, sectionHeadings = false }: MarkdownProps) {
  return (
    <div className="chat-md">
      <ReactMarkdown
        remarkPlugins={keepLineBreaks ? REMARK_PLUGINS_WITH_BREAKS : REMARK_PLUGINS}
        components={sectionHeadings ? sectionComponents : components}
        urlTransform={urlTransform}
      >
        {text}
      </ReactMarkdown>
    </div>
  );
}
