// The kit keeps a closed dialog in the page as a hidden wrapper, so its presence alone
// does not mean a dialog is open; only a shown one (or an open drawer) owns Escape.
export function anOverlayIsOpen(doc: Document = document): boolean {
  const shown = [...doc.querySelectorAll<HTMLElement>('.ant-modal-wrap')].some((w) => w.style.display !== 'none');
  return shown || doc.querySelector('.ant-drawer-open') !== null;
}
