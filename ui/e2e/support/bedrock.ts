// A stand-in for Amazon Bedrock Runtime on 127.0.0.1, for the chat: the credential probe
// (ListAsyncInvokes) and ConverseStream, whose answers the test scripts piece by piece in the
// service's binary event-stream framing. It checks no signature (the C++ tests do).

import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { crc32 } from 'node:zlib';

export interface ScriptedAnswer {
  /** The text pieces, sent one frame each. */
  pieces: string[];
  /** Milliseconds between pieces. */
  gapMs?: number;
  /** Ends the stream with the service's exception after the pieces. */
  failAfter?: boolean;
}

export interface FakeBedrock {
  url: string;
  /** Chooses the answer from the text of the request's last user turn. */
  answer: (lastUserText: string) => ScriptedAnswer;
  /** Every path asked for, in order. */
  requests: string[];
  /** The kinds of content blocks of each chat request's last user turn ("text", "document", "image"). */
  lastTurnBlocks: string[][];
  close(): Promise<void>;
}

function header(name: string, value: string): Buffer {
  const n = Buffer.from(name, 'utf8');
  const v = Buffer.from(value, 'utf8');
  const out = Buffer.alloc(1 + n.length + 1 + 2 + v.length);
  out.writeUInt8(n.length, 0);
  n.copy(out, 1);
  out.writeUInt8(7, 1 + n.length);
  out.writeUInt16BE(v.length, 2 + n.length);
  v.copy(out, 4 + n.length);
  return out;
}

function frame(headers: Record<string, string>, payload: unknown): Buffer {
  const hs = Buffer.concat(Object.entries(headers).map(([k, v]) => header(k, v)));
  const body = Buffer.from(JSON.stringify(payload), 'utf8');
  const prelude = Buffer.alloc(12);
  prelude.writeUInt32BE(12 + hs.length + body.length + 4, 0);
  prelude.writeUInt32BE(hs.length, 4);
  prelude.writeUInt32BE(crc32(prelude.subarray(0, 8)), 8);
  const message = Buffer.concat([prelude, hs, body]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(message), 0);
  return Buffer.concat([message, crc]);
}

const event = (type: string, payload: unknown) =>
  frame({ ':event-type': type, ':content-type': 'application/json', ':message-type': 'event' }, payload);

function lastUserTurn(body: string): { text?: string }[] {
  try {
    const request = JSON.parse(body) as { messages?: { role: string; content: Record<string, unknown>[] }[] };
    const users = (request.messages ?? []).filter((m) => m.role === 'user');
    return users[users.length - 1]?.content ?? [];
  } catch {
    return [];
  }
}

function lastUserText(body: string): string {
  try {
    const request = JSON.parse(body) as { messages?: { role: string; content: { text?: string }[] }[] };
    const users = (request.messages ?? []).filter((m) => m.role === 'user');
    const last = users[users.length - 1];
    return (last?.content ?? []).map((c) => c.text ?? '').join('');
  } catch {
    return '';
  }
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function startFakeBedrock(): Promise<FakeBedrock> {
  const fake: Omit<FakeBedrock, 'url' | 'close'> = {
    answer: () => ({ pieces: ['Hello.'] }),
    requests: [],
    lastTurnBlocks: [],
  };
  const server: Server = createServer(async (req, res) => {
    fake.requests.push(`${req.method} ${req.url}`);
    const body = await readBody(req);
    if (req.method === 'GET' && req.url === '/async-invoke') {
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ asyncInvokeSummaries: [] }));
      return;
    }
    if (req.method === 'POST' && /^\/model\/[^/]+\/converse-stream$/.test(req.url ?? '')) {
      fake.lastTurnBlocks.push(lastUserTurn(body).map((block) => Object.keys(block)[0] ?? ''));
      const script = fake.answer(lastUserText(body));
      res.writeHead(200, { 'Content-Type': 'application/vnd.amazon.eventstream' });
      res.write(event('messageStart', { role: 'assistant' }));
      for (const piece of script.pieces) {
        res.write(event('contentBlockDelta', { contentBlockIndex: 0, delta: { text: piece } }));
        if (script.gapMs) await sleep(script.gapMs);
      }
      if (script.failAfter) {
        res.end(
          frame(
            { ':exception-type': 'throttlingException', ':content-type': 'application/json', ':message-type': 'exception' },
            { message: 'Too many requests' },
          ),
        );
        return;
      }
      res.write(event('contentBlockStop', { contentBlockIndex: 0 }));
      res.write(event('messageStop', { stopReason: 'end_turn' }));
      res.end(event('metadata', { usage: { inputTokens: 5, outputTokens: 2 }, metrics: { latencyMs: 9 } }));
      return;
    }
    res.statusCode = 404;
    res.end('{}');
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return Object.assign(fake, {
    url,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  }) as FakeBedrock;
}
