// A card's menu button and its list: arrow keys move between the items, Escape closes and
// gives the focus back to the button.
import { useEffect, useId, useRef, useState } from 'react';

export interface MenuItem {
  label: string;
  disabled?: boolean;
  onSelect(): void;
}

export default function PetCardMenu({
  label,
  items,
}: {
  label: string;
  items: readonly MenuItem[];
}) {
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLUListElement>(null);

  const entries = () =>
    Array.from(menu.current?.querySelectorAll<HTMLButtonElement>('button') ?? []);
  useEffect(() => {
    if (open) {
      entries()
        .find((entry) => !entry.disabled)
        ?.focus();
    }
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  return (
    <div
      className="pet-card-menu"
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) {
          setOpen(false);
        }
      }}
    >
      <button
        ref={button}
        type="button"
        className="pet-card-menu__button"
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((shown) => !shown)}
      >
        {/* Drawn by the style sheet: the card's text stays the pet's own. */}
        <span className="pet-card-menu__glyph" aria-hidden="true" />
      </button>
      {open && (
        <ul
          ref={menu}
          id={menuId}
          className="pet-card-menu__list"
          role="menu"
          aria-label={label}
          onKeyDown={(event) => {
            const all = entries();
            const at = all.indexOf(document.activeElement as HTMLButtonElement);
            if (event.key === 'Escape') {
              event.stopPropagation();
              close();
            } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
              event.preventDefault();
              const step = event.key === 'ArrowDown' ? 1 : all.length - 1;
              all[(at + step) % all.length]?.focus();
            }
          }}
        >
          {items.map((item) => (
            <li key={item.label} role="none">
              <button
                type="button"
                role="menuitem"
                className="pet-card-menu__item"
                disabled={item.disabled}
                onClick={() => {
                  close();
                  item.onSelect();
                }}
              >
                {item.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
