// The shell's own add-on commands ("plugin:..."): exactly the ones the
// interface calls, which are all the shell offers the main window, each with its
// argument object (keys exactly as the shell reads them) and its answer. This module is the only code that names them; the
// application's commands live in client.ts.

import { invoke as transportInvoke, listen } from './transport';
import { isUnanswered } from './unanswered';

export interface DialogFilter {
  name: string;
  /** Without the dot: "csv", "pdf". */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  filters?: DialogFilter[];
}

/** A newer published version, as the shell's update check describes it. */
export interface UpdateDescription {
  /** The shell's handle on this update, for the download. */
  rid: number;
  currentVersion: string;
  /** Without any leading "v". */
  version: string;
  /** RFC 3339 publication time. */
  date: string | null;
  /** The release notes (Markdown). */
  body: string | null;
  rawJson: Record<string, unknown>;
}

/** The messages of one download, in the order the shell sent them. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface AddonMap {
  'plugin:app|version': { args: undefined; result: string };
  /** A path, a list of one path when `multiple`, null when cancelled. */
  'plugin:dialog|open': { args: { options: OpenDialogOptions | null }; result: string | string[] | null };
  /** Only mailto:, tel:, http: and https: addresses, in the system's default program. */
  'plugin:opener|open_url': { args: { url: string }; result: null };
  /** Starts the application again; answers only the reason when it could not. */
  'plugin:process|restart': { args: undefined; result: never };
  /** The newer published version, or null when there is none. */
  'plugin:updater|check': { args: undefined; result: UpdateDescription | null };
  /** Downloads, verifies and installs; `onEvent` names the progress channel. */
  'plugin:updater|download_and_install': { args: { onEvent: number; rid: number }; result: null };
}

export type AddonName = keyof AddonMap;

/** The argument object a command takes, or nothing for those that take none. */
type AddonArgs<N extends AddonName> = AddonMap[N]['args'] extends undefined ? [] : [AddonMap[N]['args']];

/** Runs an add-on command; rejects with the shell's refusal text (e.g. "Command ... not allowed by ACL"). */
export function invokeAddon<N extends AddonName>(name: N, ...args: AddonArgs<N>): Promise<AddonMap[N]['result']> {
  const [object] = args as [Record<string, unknown>?];
  return object === undefined ? transportInvoke(name) : transportInvoke(name, object);
}

/** The application's version, as the shell states it; rejects when the shell answers anything but text. */
export async function appVersion(): Promise<string> {
  const version: unknown = await invokeAddon('plugin:app|version');
  if (typeof version !== 'string') throw 'plugin:app|version: the shell answered something other than text';
  return version;
}

export const openFileDialog = (options: OpenDialogOptions | null = null) => invokeAddon('plugin:dialog|open', { options });

/** Opens an address in the system's browser (or mail, telephone) program. */
export const openUrl = (url: string) => invokeAddon('plugin:opener|open_url', { url });

/**
 * Starts the application again. A restart that works never settles: the running process ends, and
 * in a browser tab the request's connection closes unanswered, which is the restart, not a
 * failure. Rejects with the shell's reason when it could not restart.
 */
export const restartProcess = (): Promise<never> =>
  invokeAddon('plugin:process|restart').catch((err: unknown) => {
    if (isUnanswered(err, 'plugin:process|restart')) return new Promise<never>(() => {});
    throw err;
  });

/** Asks the shell whether a newer version is published. */
export const checkForUpdate = () => invokeAddon('plugin:updater|check');

/** The shell's event that carries every download's progress messages, each tagged with its channel. */
export const UPDATER_PROGRESS_EVENT = 'updater:progress';

interface ChannelMessage {
  channel: number;
  /** Counts from 0 within one download. */
  index: number;
  message: DownloadEvent;
}

let lastChannel = 0;

/**
 * Downloads, verifies and installs the update `rid`; `onEvent` receives its progress messages in
 * the order sent (one that arrives early waits for those before it). Resolves once the new version
 * is installed; rejects with the shell's reason.
 */
export async function downloadAndInstallUpdate(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = ++lastChannel;
  const early = new Map<number, DownloadEvent>();
  let next = 0;
  const unlisten = await listen<ChannelMessage>(UPDATER_PROGRESS_EVENT, (payload) => {
    if (payload?.channel !== channel) return;
    early.set(payload.index, payload.message);
    for (let m = early.get(next); m !== undefined; m = early.get(next)) {
      early.delete(next);
      next += 1;
      onEvent(m);
    }
  });
  try {
    await invokeAddon('plugin:updater|download_and_install', { onEvent: channel, rid });
  } finally {
    unlisten();
  }
}
