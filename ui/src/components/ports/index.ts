// The port dialogs and form rules, for the screens that mount them.
export { PortDialog, type EditablePort, type PortDialogProps } from './PortDialog';
export { PortEntries, type PortEntriesProps } from './PortEntries';
export { usePortEntries } from './usePortEntries';
export {
  isRealNameRefusal,
  newPortEntry,
  toPortRelation,
  tunnelNameError,
  validatePortEntry,
  firstFailingEntry,
  type DomainOption,
  type EntryErrors,
  type NodeRange,
  type PortEntry,
} from './portForm';
