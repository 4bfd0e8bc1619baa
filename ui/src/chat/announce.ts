// What the live region of an assistant answer reads next: every sentence completed since the
// last announcement while the answer streams, and the rest once it has ended.

export interface AnnounceState {
  /** How far into the content the region has read. */
  position: number;
  /** The text the region holds. */
  text: string;
}

export const INITIAL_ANNOUNCE: AnnounceState = { position: 0, text: '' };

/** The end (exclusive) of the last complete sentence after `from`, or -1. */
function lastSentenceEnd(content: string, from: number): number {
  for (let i = content.length - 1; i >= from; i--) {
    const ch = content[i];
    if (ch === '\n') return i + 1;
    if (ch === '.' || ch === '!' || ch === '?') {
      if (i === content.length - 1 || /\s/.test(content[i + 1]!)) return i + 1;
    }
  }
  return -1;
}

export function nextAnnouncement(state: AnnounceState, content: string, streaming: boolean): AnnounceState {
  let position = state.position > content.length ? 0 : state.position;
  let text = state.text;
  if (streaming) {
    const end = lastSentenceEnd(content, position);
    if (end > position) {
      const piece = content.slice(position, end).trim();
      position = end;
      if (piece !== '') text = piece;
    }
  } else if (position < content.length) {
    const piece = content.slice(position).trim();
    position = content.length;
    if (piece !== '') text = piece;
  }
  return position === state.position && text === state.text ? state : { position, text };
}

/** The text of a node as a screen reader says it: what is hidden from it left out. */
function spokenText(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? '';
  if (node instanceof Element && node.getAttribute('aria-hidden') === 'true') return '';
  return [...node.childNodes].map(spokenText).join('');
}

const clean = (text: string) => text.replace(/\s+/g, ' ').trim();
const sentence = (text: string) => (/[.!?:]$/.test(text) ? text : `${text}.`);

/**
 * What the live region reads for the card of a proposed action: its title, then
 * every row as "label: value" (built from what the action will do), never the
 * model's raw text nor its own caption.
 */
export function cardAnnouncement(card: Element): string {
  const parts: string[] = [];
  for (const el of card.querySelectorAll('.chat-card__title, .chat-card__section-title, .chat-card__row')) {
    if (el.classList.contains('chat-card__row')) {
      const label = clean(spokenText(el.querySelector('dt') ?? el));
      const value = clean(spokenText(el.querySelector('dd') ?? el));
      parts.push(sentence(`${label}: ${value}`));
    } else {
      const text = clean(spokenText(el));
      if (text) parts.push(sentence(text));
    }
  }
  return parts.join(' ');
}
