// The frame's parts that the picker does not show: fetched before the first page that does.
export { ModuleNav } from './ModuleNav';
export { Rail } from './Rail';
export { TopBar } from './TopBar';
