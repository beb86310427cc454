import { useCallback, useEffect, useRef, useState } from 'react';

interface Props {
  readonly label: string;
  readonly lines: readonly string[];
}

// The reminders of the card; a long list scrolls, with a fade where more lies beyond.
export function ReminderLines({ label, lines }: Props) {
  const list = useRef<HTMLUListElement>(null);
  const [fades, setFades] = useState({ top: false, bottom: false });
  const several = lines.length > 1;

  const measure = useCallback(() => {
    const element = list.current;
    if (element === null || !several) {
      setFades({ top: false, bottom: false });
      return;
    }
    setFades({
      top: element.scrollTop > 1,
      bottom: element.scrollHeight - element.clientHeight - element.scrollTop > 1,
    });
  }, [several]);

  useEffect(measure, [measure, lines]);

  return (
    <ul
      ref={list}
      className="reminder-lines"
      aria-label={label}
      data-fade-top={fades.top}
      data-fade-bottom={fades.bottom}
      onScroll={measure}
    >
      {lines.map((line, index) => (
        <li key={index} className="reminder-line">
          {several ? `· ${line}` : line}
        </li>
      ))}
    </ul>
  );
}
