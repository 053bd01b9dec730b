// The port dialogs and form rules, for the screens that mount them.
export { PortDialog, type EditablePort, type PortDialogProps } from './PortDialog';
export { PortEntries, addEntry, type PortEntriesProps } from './PortEntries';
export { loadDomainOptions } from './portActions';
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
