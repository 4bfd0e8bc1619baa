// The picker's menus and dialogs: fetched after the picker is drawn.
export { ProfileActionsMenu } from './ProfileActionsMenu';
export { DeleteProfileDialog, RenameProfileDialog } from './ProfileDialogs';
