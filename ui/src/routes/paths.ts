// The addresses the router knows, as types: a navigation target held in data
// (a table of tabs, a constant) is typed by these, so a path the router does
// not have fails to compile just as it does in `<Link to="...">`.

import type { AbsoluteToPath, RegisteredRouter } from '@tanstack/react-router';

/** Every path a link or a navigation may go to ("/", "/spending/budget", "/ai/$agentId", ...). */
export type AppPath = AbsoluteToPath<RegisteredRouter, '/'>;

/** The paths that take no path parameters: a link to one needs nothing but the path. */
export type StaticAppPath = Exclude<AppPath, `${string}$${string}`>;
