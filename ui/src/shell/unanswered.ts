// The text a command call rejects with when no answer came back: the backend could not be reached,
// or it closed the connection before answering (a restart does). Kept apart from transport.ts so
// code that tells this case apart works whatever a test puts in place of the transport.

export function unansweredText(cmd: string, cause: string): string {
  return `${cmd}: could not reach the backend (${cause})`;
}

/** Whether a call to `cmd` failed for want of an answer rather than being refused by the backend. */
export function isUnanswered(err: unknown, cmd: string): boolean {
  return typeof err === 'string' && err.startsWith(`${cmd}: could not reach the backend (`);
}
