// How calls reach the backend. Nothing else in the UI knows whether it runs in
// the desktop window (GTK message bridge) or in a plain browser tab talking
// HTTP to the local server; both expose the same invoke/listen/signalReady.

import { unansweredText } from './unanswered';

export type Unlisten = () => void;

interface Transport {
  invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (payload: T) => void): Unlisten;
  signalReady(): void;
}

export interface TavioBridge {
  resolve(id: number, ok: boolean, value: unknown): void;
  emit(name: string, payload: unknown): void;
}

interface ScriptMessageHandler {
  postMessage(message: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tavio?: ScriptMessageHandler } };
    __tavioBridge?: TavioBridge;
  }
}

export const TOKEN_STORAGE_KEY = 'tavio.token';

/** Fans one stream of named events out to any number of handlers. */
class EventHub {
  private readonly handlers = new Map<string, Set<{ fn: (payload: unknown) => void }>>();

  constructor(private readonly onFirstHandler: (event: string) => void = () => {}) {}

  add(event: string, fn: (payload: unknown) => void): Unlisten {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
      this.onFirstHandler(event);
    }
    // Wrapped so the same function registered twice is unlistened independently.
    const entry = { fn };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  dispatch(event: string, payload: unknown): void {
    const set = this.handlers.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry.fn(payload);
      } catch (err) {
        // One broken handler must not starve the others.
        console.error(`tavio: handler for event "${event}" threw`, err);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Browser tab: HTTP + server-sent events, authorised by a per-launch token.

function takeToken(win: Window): string | null {
  const fragment = win.location.hash.replace(/^#/, '');
  const params = new URLSearchParams(fragment);
  const fromUrl = params.get('token');
  if (fromUrl) {
    try {
      win.sessionStorage.setItem(TOKEN_STORAGE_KEY, fromUrl);
    } catch {
      // Storage can be disabled; the token then lasts until the tab reloads.
    }
    // Keep the secret out of history, bookmarks and screenshots.
    params.delete('token');
    const rest = params.toString();
    const { pathname, search } = win.location;
    win.history.replaceState(win.history.state, '', pathname + search + (rest ? '#' + rest : ''));
    return fromUrl;
  }
  try {
    return win.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return null;
  }
}

async function readJson(res: Response): Promise<{ ok: true; value: unknown } | { ok: false }> {
  const text = await res.text();
  if (text === '') return { ok: true, value: null };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function describe(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

const unanswered = (cmd: string, err: unknown) => unansweredText(cmd, describe(err));

function createHttpTransport(win: Window): Transport {
  const token = takeToken(win);
  let source: EventSource | null = null;

  const hub = new EventHub((event) => {
    source ??= new EventSource('/api/events?token=' + encodeURIComponent(token ?? ''));
    source.addEventListener(event, (e) => {
      let payload: unknown;
      try {
        payload = JSON.parse((e as MessageEvent<string>).data);
      } catch {
        console.error(`tavio: event "${event}" carried malformed data`);
        return;
      }
      hub.dispatch(event, payload);
    });
  });

  return {
    async invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
      const headers: Record<string, string> = { 'Content-Type': 'application/json' };
      if (token) headers['Authorization'] = 'Bearer ' + token;
      let res: Response;
      try {
        res = await fetch('/api/invoke/' + encodeURIComponent(cmd), {
          method: 'POST',
          headers,
          body: JSON.stringify(args),
        });
      } catch (err) {
        throw unanswered(cmd, err);
      }
      if (res.status === 200 || res.status === 400) {
        const body = await readJson(res);
        if (!body.ok) throw `${cmd}: the backend answered HTTP ${res.status} with malformed JSON`;
        if (res.status === 400) throw body.value;
        return body.value as T;
      }
      throw `${cmd}: the backend answered HTTP ${res.status}${res.statusText ? ' ' + res.statusText : ''}`;
    },
    listen: (event, handler) => hub.add(event, handler as (payload: unknown) => void),
    signalReady() {
      // The HTTP server has nothing to hold back; events flow once subscribed.
    },
  };
}

// ---------------------------------------------------------------------------
// Desktop window: messages to the GTK shell, answers via window.__tavioBridge.

function createBridgeTransport(win: Window, handler: ScriptMessageHandler): Transport {
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const hub = new EventHub();
  let nextId = 1;
  let readySent = false;

  win.__tavioBridge = {
    resolve(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value);
      else call.reject(value);
    },
    emit(name, payload) {
      hub.dispatch(name, payload);
    },
  };

  return {
    invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
      const id = nextId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
        try {
          handler.postMessage(JSON.stringify({ kind: 'invoke', id, cmd, args }));
        } catch (err) {
          pending.delete(id);
          reject(unanswered(cmd, err));
        }
      });
    },
    listen: (event, fn) => hub.add(event, fn as (payload: unknown) => void),
    signalReady() {
      // The shell queues events until this arrives; StrictMode may call twice.
      if (readySent) return;
      readySent = true;
      handler.postMessage(JSON.stringify({ kind: 'ready' }));
    },
  };
}

// ---------------------------------------------------------------------------

let current: Transport | null = null;

/**
 * Picks the transport for this page. Call it first thing at start so the
 * token leaves the address bar before anything else reads the URL; later
 * calls return the same transport.
 */
export function startTransport(): void {
  transport();
}

function transport(): Transport {
  if (!current) {
    const handler = window.webkit?.messageHandlers?.tavio;
    current = handler ? createBridgeTransport(window, handler) : createHttpTransport(window);
  }
  return current;
}

/**
 * Runs a backend command. Resolves with its result; rejects with the
 * backend's error value (an error object or a message string), or with a
 * string when the backend could not be reached or answered unexpectedly.
 */
export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return transport().invoke<T>(cmd, args ?? {});
}

/** Subscribes to a backend event; resolves with a function that unsubscribes. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return Promise.resolve(transport().listen<T>(event, handler));
}

/** Tells the shell the page is up and may receive events. */
export function signalReady(): void {
  transport().signalReady();
}
