// The shell's own add-on commands ("plugin:..."): the ones the shell offers the
// main window, each with its argument object (keys exactly as the shell reads
// them) and its answer. This module is the only code that names them; the
// application's commands live in client.ts.

import { invoke as transportInvoke } from './transport';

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

export interface AddonMap {
  'plugin:app|version': { args: undefined; result: string };
  'plugin:app|name': { args: undefined; result: string };
  'plugin:app|identifier': { args: undefined; result: string };
  /** Answers the listener's id. */
  'plugin:event|listen': { args: { event: string; handler: number }; result: number };
  'plugin:event|unlisten': { args: { event: string; eventId: number }; result: null };
  'plugin:window|title': { args: undefined; result: string };
  /** A path, a list of one path when `multiple`, null when cancelled. */
  'plugin:dialog|open': { args: { options: OpenDialogOptions | null }; result: string | string[] | null };
  /** Only mailto:, tel:, http: and https: addresses, in the system's default program. */
  'plugin:opener|open_url': { args: { url: string }; result: null };
  /** Ends the process; never answers. */
  'plugin:process|exit': { args: { code: number | null }; result: never };
  /** Starts the application again; answers only the reason when it could not. */
  'plugin:process|restart': { args: undefined; result: never };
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

export const windowTitle = () => invokeAddon('plugin:window|title');

export const openFileDialog = (options: OpenDialogOptions | null = null) => invokeAddon('plugin:dialog|open', { options });

/** Opens an address in the system's browser (or mail, telephone) program. */
export const openUrl = (url: string) => invokeAddon('plugin:opener|open_url', { url });

export const exitProcess = (code: number | null = null) => invokeAddon('plugin:process|exit', { code });

export const restartProcess = () => invokeAddon('plugin:process|restart');

export const listenAddonEvent = (event: string, handler: number) =>
  invokeAddon('plugin:event|listen', { event, handler });

export const unlistenAddonEvent = (event: string, eventId: number) =>
  invokeAddon('plugin:event|unlisten', { event, eventId });
