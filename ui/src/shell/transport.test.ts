import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type TransportModule = typeof import('./transport');

// The transport is chosen once per page load, so every test gets a fresh module.
async function loadTransport(): Promise<TransportModule> {
  vi.resetModules();
  return import('./transport');
}

function jsonResponse(status: number, body: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': 'application/json' } });
}

class FakeEventSource {
  static instances: FakeEventSource[] = [];
  private readonly listeners = new Map<string, Set<(e: MessageEvent) => void>>();

  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
  }

  addEventListener(name: string, fn: (e: MessageEvent) => void): void {
    if (!this.listeners.has(name)) this.listeners.set(name, new Set());
    this.listeners.get(name)!.add(fn);
  }

  removeEventListener(name: string, fn: (e: MessageEvent) => void): void {
    this.listeners.get(name)?.delete(fn);
  }

  serverSends(name: string, data: string): void {
    for (const fn of this.listeners.get(name) ?? []) fn(new MessageEvent(name, { data }));
  }
}

// Stubs fetch; respond defaults to an empty 200.
function mockFetch(respond: () => Promise<Response> = async () => jsonResponse(200, 'null')) {
  const mock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>(respond);
  vi.stubGlobal('fetch', mock);
  return {
    mock,
    request(i: number) {
      const call = mock.mock.calls[i];
      if (!call) throw new Error(`no fetch call #${i}`);
      const [url, init] = call;
      return { url, init, headers: init.headers as Record<string, string> };
    },
  };
}

function setUrl(url: string): void {
  window.history.replaceState(null, '', url);
}

beforeEach(() => {
  sessionStorage.clear();
  setUrl('/');
  FakeEventSource.instances = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  delete window.webkit;
  delete window.__tavioBridge;
});

afterEach(() => {
  delete window.webkit;
  delete window.__tavioBridge;
});

describe('browser transport: token', () => {
  it('moves the token from the fragment to session storage and out of the address bar', async () => {
    setUrl('/app/?lang=fr#token=s3cr%2Bt');
    const fetch = mockFetch();

    const t = await loadTransport();
    t.startTransport();

    expect(sessionStorage.getItem('tavio.token')).toBe('s3cr+t');
    expect(location.pathname + location.search + location.hash).toBe('/app/?lang=fr');

    await t.invoke('ping');
    expect(fetch.request(0).headers['Authorization']).toBe('Bearer s3cr+t');
  });

  it('keeps other fragment parameters', async () => {
    setUrl('/#token=abc&view=budget');
    const t = await loadTransport();
    t.startTransport();
    expect(location.hash).toBe('#view=budget');
  });

  it('takes the token from session storage after a reload', async () => {
    sessionStorage.setItem('tavio.token', 'from-storage');
    const fetch = mockFetch();

    const t = await loadTransport();
    await t.invoke('ping');

    expect(fetch.request(0).headers['Authorization']).toBe('Bearer from-storage');
  });

  it('prefers a fresh fragment token over a stale stored one', async () => {
    sessionStorage.setItem('tavio.token', 'old');
    setUrl('/#token=new');
    const t = await loadTransport();
    t.startTransport();
    expect(sessionStorage.getItem('tavio.token')).toBe('new');
  });
});

describe('browser transport: invoke', () => {
  beforeEach(() => {
    setUrl('/#token=tok');
  });

  it('posts JSON arguments to the percent-encoded command path', async () => {
    const fetch = mockFetch(async () => jsonResponse(200, '"0.3.20"'));
    const t = await loadTransport();

    await expect(t.invoke('plugin:app|version')).resolves.toBe('0.3.20');
    await t.invoke('save_note', { text: 'héllo', n: 2 });

    const first = fetch.request(0);
    expect(first.url).toBe('/api/invoke/plugin%3Aapp%7Cversion');
    expect(first.init.method).toBe('POST');
    expect(first.headers).toEqual({ Authorization: 'Bearer tok', 'Content-Type': 'application/json' });
    expect(first.init.body).toBe('{}');

    const second = fetch.request(1);
    expect(second.url).toBe('/api/invoke/save_note');
    expect(JSON.parse(second.init.body as string)).toEqual({ text: 'héllo', n: 2 });
  });

  it.each([
    { name: '200 object', status: 200, body: '{"id":7,"names":["a"]}', resolves: { id: 7, names: ['a'] } },
    { name: '200 null', status: 200, body: 'null', resolves: null },
    { name: '200 string', status: 200, body: '"0.3.20"', resolves: '0.3.20' },
  ])('resolves with the parsed body on $name', async ({ status, body, resolves }) => {
    mockFetch(async () => jsonResponse(status, body));
    const t = await loadTransport();
    await expect(t.invoke('cmd')).resolves.toEqual(resolves);
  });

  it.each([
    {
      name: '400 error object',
      status: 400,
      body: '{"type":"validation","message":"Amount must be positive"}',
      rejects: { type: 'validation', message: 'Amount must be positive' },
    },
    { name: '400 JSON string', status: 400, body: '"No such account"', rejects: 'No such account' },
  ])('rejects with the parsed body on $name', async ({ status, body, rejects }) => {
    mockFetch(async () => jsonResponse(status, body));
    const t = await loadTransport();
    await expect(t.invoke('cmd')).rejects.toEqual(rejects);
  });

  it.each([
    { name: '500', respond: async () => jsonResponse(500, '{"type":"internal"}'), mentions: '500' },
    { name: '401', respond: async () => new Response('', { status: 401 }), mentions: '401' },
    { name: '404', respond: async () => new Response('not found', { status: 404 }), mentions: '404' },
    { name: '200 with malformed JSON', respond: async () => jsonResponse(200, '{oops'), mentions: 'malformed' },
    { name: '400 with malformed JSON', respond: async () => jsonResponse(400, 'Bad Request'), mentions: 'malformed' },
    {
      name: 'network failure',
      respond: async (): Promise<Response> => {
        throw new TypeError('Failed to fetch');
      },
      mentions: 'Failed to fetch',
    },
  ])('rejects with a descriptive string on $name', async ({ respond, mentions }) => {
    mockFetch(respond);
    const t = await loadTransport();
    const err = await t.invoke('list_datasets').then(
      () => expect.fail('should have rejected'),
      (e: unknown) => e,
    );
    expect(typeof err).toBe('string');
    expect(err).toContain('list_datasets');
    expect(err).toContain(mentions);
  });
});

describe('browser transport: listen', () => {
  beforeEach(() => {
    setUrl('/#token=a%20b');
  });

  it('shares one lazily opened event stream among all handlers', async () => {
    const t = await loadTransport();
    t.startTransport();
    expect(FakeEventSource.instances).toHaveLength(0);

    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    const unlistenFirst = await t.listen('dataset-changed', first);
    await t.listen('dataset-changed', second);
    await t.listen('import-progress', other);

    expect(FakeEventSource.instances).toHaveLength(1);
    const source = FakeEventSource.instances[0]!;
    expect(source.url).toBe('/api/events?token=a%20b');

    source.serverSends('dataset-changed', '{"id":3}');
    expect(first).toHaveBeenCalledWith({ id: 3 });
    expect(second).toHaveBeenCalledWith({ id: 3 });
    expect(other).not.toHaveBeenCalled();

    unlistenFirst();
    source.serverSends('dataset-changed', '{"id":4}');
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenLastCalledWith({ id: 4 });

    source.serverSends('import-progress', '0.5');
    expect(other).toHaveBeenCalledWith(0.5);
  });

  it('keeps delivering when one handler throws or data is malformed', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const t = await loadTransport();
    const good = vi.fn();
    await t.listen('tick', () => {
      throw new Error('boom');
    });
    await t.listen('tick', good);
    const source = FakeEventSource.instances[0]!;

    source.serverSends('tick', 'not json');
    source.serverSends('tick', '1');

    expect(good).toHaveBeenCalledTimes(1);
    expect(good).toHaveBeenCalledWith(1);
    expect(consoleError).toHaveBeenCalled();
  });

  it('unlisten of one registration leaves the same function registered elsewhere', async () => {
    const t = await loadTransport();
    const fn = vi.fn();
    const unlistenA = await t.listen('tick', fn);
    await t.listen('tick', fn);
    unlistenA();
    FakeEventSource.instances[0]!.serverSends('tick', '1');
    expect(fn).toHaveBeenCalledTimes(1);
  });
});

describe('GTK bridge transport', () => {
  let posted: unknown[];

  beforeEach(() => {
    posted = [];
    window.webkit = {
      messageHandlers: {
        tavio: { postMessage: (message: string) => posted.push(JSON.parse(message)) },
      },
    };
  });

  function bridge() {
    const b = window.__tavioBridge;
    if (!b) throw new Error('bridge not installed');
    return b;
  }

  it('posts invoke messages with increasing ids and settles them by id', async () => {
    const fetch = mockFetch();
    setUrl('/#token=ignored');
    const t = await loadTransport();

    const version = t.invoke<string>('plugin:app|version');
    const failing = t.invoke('save_note', { text: 'x' });

    expect(posted).toEqual([
      { kind: 'invoke', id: 1, cmd: 'plugin:app|version', args: {} },
      { kind: 'invoke', id: 2, cmd: 'save_note', args: { text: 'x' } },
    ]);

    // Answers may come back in any order.
    bridge().resolve(2, false, { type: 'validation', message: 'Too short' });
    bridge().resolve(1, true, '0.3.20');

    await expect(version).resolves.toBe('0.3.20');
    await expect(failing).rejects.toEqual({ type: 'validation', message: 'Too short' });
    expect(fetch.mock).not.toHaveBeenCalled();
  });

  it('ignores answers for unknown or already settled ids', async () => {
    const t = await loadTransport();
    const call = t.invoke('ping');
    bridge().resolve(99, true, 'stray');
    bridge().resolve(1, true, 'pong');
    bridge().resolve(1, false, 'late duplicate');
    await expect(call).resolves.toBe('pong');
  });

  it('delivers emitted events to every handler until unlistened', async () => {
    const t = await loadTransport();
    const first = vi.fn();
    const second = vi.fn();
    const unlistenFirst = await t.listen('dataset-changed', first);
    await t.listen('dataset-changed', second);

    bridge().emit('dataset-changed', { id: 1 });
    bridge().emit('something-else', { id: 2 });
    unlistenFirst();
    bridge().emit('dataset-changed', { id: 3 });

    expect(first.mock.calls).toEqual([[{ id: 1 }]]);
    expect(second.mock.calls).toEqual([[{ id: 1 }], [{ id: 3 }]]);
    expect(FakeEventSource.instances).toHaveLength(0);
  });

  it('announces readiness once', async () => {
    const t = await loadTransport();
    t.signalReady();
    t.signalReady();
    expect(posted).toEqual([{ kind: 'ready' }]);
  });

  it('rejects a call whose message cannot be posted', async () => {
    window.webkit!.messageHandlers!.tavio!.postMessage = () => {
      throw new Error('handler gone');
    };
    const t = await loadTransport();
    await expect(t.invoke('ping')).rejects.toContain('handler gone');
  });
});
