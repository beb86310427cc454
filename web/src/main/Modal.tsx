// A modal dialog over the main window: focus moves inside and stays there, Escape asks to
// close, and the focus goes back where it was when the dialog goes.
import { type ReactNode, useEffect, useRef } from 'react';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export interface ModalProps {
  labelledBy: string;
  describedBy?: string;
  role?: 'dialog' | 'alertdialog';
  // Escape; left out when the dialog must not close now.
  onEscape?: () => void;
  className?: string;
  children: ReactNode;
}

export default function Modal({
  labelledBy,
  describedBy,
  role = 'dialog',
  onEscape,
  className = 'shell-dialog',
  children,
}: ModalProps) {
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    box.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    return () => before?.focus?.();
  }, []);

  return (
    <div className="shell-modal" role="presentation">
      <div
        ref={box}
        className={className}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && onEscape !== undefined) {
            event.stopPropagation();
            onEscape();
            return;
          }
          if (event.key !== 'Tab' || box.current === null) {
            return;
          }
          // Tab and Shift+Tab go round inside the dialog.
          const focusable = Array.from(box.current.querySelectorAll<HTMLElement>(FOCUSABLE));
          const first = focusable[0];
          const last = focusable[focusable.length - 1];
          if (first === undefined) {
            return;
          }
          if (event.shiftKey && document.activeElement === first) {
            event.preventDefault();
            last.focus();
          } else if (!event.shiftKey && document.activeElement === last) {
            event.preventDefault();
            first.focus();
          }
        }}
      >
        {children}
      </div>
    </div>
  );
}

// The dialog's close button in its corner, named for what it closes.
export function CloseButton({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button type="button" className="shell-dialog__close" aria-label={label} onClick={onClick}>
      ×
    </button>
  );
}
