import { spawn, type ChildProcess } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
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
  /**
   * Runs the backend in a private D-Bus session with an unlocked keyring of its own (the
   * credential commands need a Secret Service); the keyring goes with the process.
   */
  keyring?: boolean;
}

// Unlocks a fresh keyring (secrets only) in the private session, then becomes the backend.
const KEYRING_SCRIPT =
  'eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || exit 1; ' +
  'export GNOME_KEYRING_CONTROL; exec "$@"';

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

  const args = ['--browser', ...(options.extraArgs ?? [])];
  let keyringHome: string | undefined;
  // Without a keyring, credentials stay in the backend's memory for the run, as a desktop's
  // keyring would keep them (a test may set TAVIO_TEST_CREDENTIALS to "" for none at all).
  let env: NodeJS.ProcessEnv = {
    ...process.env,
    ...(options.keyring ? {} : { TAVIO_TEST_CREDENTIALS: 'memory' }),
    ...options.env,
    XDG_DATA_HOME: dataRoot,
  };
  if (options.keyring) {
    keyringHome = await mkdtemp(path.join(tmpdir(), 'tavio-e2e-keyring-'));
    const runtime = path.join(keyringHome, 'run');
    await mkdir(runtime, { mode: 0o700 });
    env = { ...env, HOME: keyringHome, XDG_RUNTIME_DIR: runtime };
    for (const name of ['DBUS_SESSION_BUS_ADDRESS', 'DISPLAY', 'WAYLAND_DISPLAY']) delete env[name];
  }
  const child = options.keyring
    ? // Its own process group, so a stop reaches the session bus and the keyring daemon too.
      spawn('dbus-run-session', ['--', 'bash', '-c', KEYRING_SCRIPT, 'keyring', bin, ...args], {
        env,
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true,
      })
    : spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const signal = (sig: NodeJS.Signals) => {
    if (options.keyring && child.pid !== undefined) {
      try {
        process.kill(-child.pid, sig);
      } catch {
        // The group is gone already.
      }
    } else {
      child.kill(sig);
    }
  };
  // Never leave a backend behind if the runner dies mid-test.
  const killOnExit = () => signal('SIGKILL');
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
      signal('SIGTERM');
      if (!(await waitForExit(child, STOP_GRACE_MS))) {
        signal('SIGKILL');
        await waitForExit(child, STOP_GRACE_MS);
      }
    } else if (options.keyring) {
      signal('SIGTERM');
    }
    process.off('exit', killOnExit);
    if (ownsDataRoot) await rm(dataRoot, { recursive: true, force: true });
    if (keyringHome) await rm(keyringHome, { recursive: true, force: true });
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
    throw new Error(`${(err as Error).message}${tail ? `\n--- backend output ---\n${tail}` : ''}`, { cause: err });
  }
}
