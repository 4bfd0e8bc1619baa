import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const READY_LINE = /^Tavio is listening on (http:\/\/127\.0\.0\.1:(\d+)\/#token=(\S+))\s*$/;
const START_TIMEOUT_MS = 20_000;
const STOP_GRACE_MS = 5_000;
const KEPT_OUTPUT_LINES = 200;

export interface RunningApp {
  /** The URL the backend printed, token fragment included. */
  url: string;
  /** e.g. http://127.0.0.1:41234 */
  origin: string;
  token: string;
  /** XDG_DATA_HOME of the backend process. */
  dataRoot: string;
  /** Recent stdout/stderr lines, for failure messages. */
  output(): string;
  stop(): Promise<void>;
}

export interface StartOptions {
  /** Reuse a data directory (e.g. to restart over the same data); it is then left in place on stop. */
  dataRoot?: string;
  /** More environment for the backend process (TAVIO_DIALOG_ANSWERS, say). */
  env?: Record<string, string>;
  extraArgs?: string[];
}

function waitForExit(child: ChildProcess, ms: number): Promise<boolean> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      child.off('exit', onExit);
      resolve(false);
    }, ms);
    const onExit = () => {
      clearTimeout(timer);
      resolve(true);
    };
    child.once('exit', onExit);
  });
}

/** Starts the backend in browser mode on a fresh data directory and waits until it listens. */
export async function startApp(options: StartOptions = {}): Promise<RunningApp> {
  const bin = path.resolve(UI_DIR, process.env.TAVIO_BIN ?? '../build/tavio');
  const ownsDataRoot = options.dataRoot === undefined;
  const dataRoot = options.dataRoot ?? (await mkdtemp(path.join(tmpdir(), 'tavio-e2e-')));

  const child = spawn(bin, ['--browser', ...(options.extraArgs ?? [])], {
    env: { ...process.env, ...options.env, XDG_DATA_HOME: dataRoot },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  // Never leave a backend behind if the runner dies mid-test.
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);

  const lines: string[] = [];
  const keep = (prefix: string) => (line: string) => {
    lines.push(prefix + line);
    if (lines.length > KEPT_OUTPUT_LINES) lines.shift();
  };
  // Both pipes are drained for the process's whole life so it never blocks on a full pipe.
  const stdout = createInterface({ input: child.stdout! });
  createInterface({ input: child.stderr! }).on('line', keep('[stderr] '));
  const output = () => lines.join('\n');

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      if (!(await waitForExit(child, STOP_GRACE_MS))) {
        child.kill('SIGKILL');
        await waitForExit(child, STOP_GRACE_MS);
      }
    }
    process.off('exit', killOnExit);
    if (ownsDataRoot) await rm(dataRoot, { recursive: true, force: true });
  };

  try {
    const match = await new Promise<RegExpMatchArray>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`${bin} did not report its address within ${START_TIMEOUT_MS} ms`)),
        START_TIMEOUT_MS,
      );
      stdout.on('line', (line) => {
        keep('')(line);
        const m = READY_LINE.exec(line);
        if (m) {
          clearTimeout(timer);
          resolve(m);
        }
      });
      child.once('error', (err) => {
        clearTimeout(timer);
        reject(new Error(`could not start ${bin}: ${err.message}`));
      });
      child.once('exit', (code, signal) => {
        clearTimeout(timer);
        reject(new Error(`${bin} exited (${signal ?? `code ${code}`}) before listening`));
      });
    });
    const [, url, port, token] = match as unknown as [string, string, string, string];
    return { url, origin: `http://127.0.0.1:${port}`, token, dataRoot, output, stop };
  } catch (err) {
    await stop();
    const tail = output();
    throw new Error(`${(err as Error).message}${tail ? `\n--- backend output ---\n${tail}` : ''}`);
  }
}
