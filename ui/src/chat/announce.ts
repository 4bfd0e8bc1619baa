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
