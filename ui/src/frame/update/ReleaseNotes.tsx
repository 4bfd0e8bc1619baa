import type { ComponentProps, MouseEvent } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { openUrl } from '../../shell/addons';

/** Only these links open, and only outside the window, in the system's program for them. */
const OPENABLE = /^(https?:|mailto:)/i;

export function openableLink(href: string | undefined): string | null {
  return href !== undefined && OPENABLE.test(href.trim()) ? href.trim() : null;
}

function Link({ href, children }: ComponentProps<'a'>) {
  const target = openableLink(href);
  // A link to anywhere else keeps its text and loses its target.
  if (target === null) return <span>{children}</span>;
  const open = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    openUrl(target).catch((err: unknown) => console.error('Could not open the link:', err));
  };
  return (
    <a href={target} target="_blank" rel="noopener noreferrer" onClick={open}>
      {children}
    </a>
  );
}

const Heading = ({ children }: ComponentProps<'h1'>) => <h3 className="release-notes__heading">{children}</h3>;

const components: Components = {
  a: Link,
  h1: Heading,
  h2: Heading,
  h3: Heading,
  h4: Heading,
  h5: Heading,
  h6: Heading,
  // Nothing is fetched for the notes: a picture shows as its description.
  img: ({ alt }) => (alt ? <span>{alt}</span> : null),
};

interface MdNode {
  type: string;
  value?: string;
  children?: MdNode[];
}

/** Keeps the line breaks of paragraphs and list items: each one inside a text becomes a break. */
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

const plugins = [[remarkGfm, { singleTilde: false }], remarkLineBreaks] as NonNullable<
  ComponentProps<typeof Markdown>['remarkPlugins']
>;

/**
 * Release notes drawn as Markdown (with tables, task lists and strike-through): raw HTML shows as
 * text, links open outside the window, pictures are never loaded.
 */
export function ReleaseNotes({ text }: { text: string }) {
  return (
    <div className="release-notes">
      <Markdown remarkPlugins={plugins} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
