import type { WindowKind } from './windowKind';

const TEXT_WINDOWS: ReadonlySet<WindowKind> = new Set(['main', 'ask', 'report']);

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) {
    return false;
  }
  return (
    target.closest('input, textarea, [contenteditable]:not([contenteditable="false"])') !== null
  );
}

// The browser's own menu appears only over text fields of the main, Ask and report windows.
export function installContextMenuRule(window: Window, kind: WindowKind): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!TEXT_WINDOWS.has(kind) || !isTextField(event.target)) {
      event.preventDefault();
    }
  };
  window.addEventListener('contextmenu', onContextMenu);
  return () => window.removeEventListener('contextmenu', onContextMenu);
}
