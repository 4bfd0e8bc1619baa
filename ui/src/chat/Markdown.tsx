// The assistant's finished answers as GitHub-flavoured Markdown, drawn as React elements only:
// raw HTML stays visible text, only http, https and mailto links are kept (they open outside
// the window), and no image is loaded (its description is shown instead).

import type { ComponentProps, MouseEvent } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { openUrl } from '../shell/addons';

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

/** Nothing but the schemes above survives; every other address becomes empty. */
const urlTransform = (url: string) => safeHref(url) ?? '';

const REMARK_PLUGINS: ComponentProps<typeof ReactMarkdown>['remarkPlugins'] = [[remarkGfm, { singleTilde: false }]];

export function Markdown({ text }: { text: string }) {
  return (
    <div className="chat-md">
      <ReactMarkdown remarkPlugins={REMARK_PLUGINS} components={components} urlTransform={urlTransform}>
        {text}
      </ReactMarkdown>
    </div>
  );
}
