// The rating buttons' thumb, drawn rather than taken from a font (not every desktop has emoji).
const THUMB =
  'M1 21h4V9H1v12zm22-11c0-1.1-.9-2-2-2h-6.31l.95-4.57.03-.32c0-.41-.17-.79-.44-1.06L14.17 1 7.59 7.59C7.22 7.95 7 8.45 7 9v10c0 1.1.9 2 2 2h9c.83 0 1.54-.5 1.84-1.22l3.02-7.05c.09-.23.14-.47.14-.73v-2z';

export default function ThumbIcon({ down = false }: { down?: boolean }) {
  return (
    <svg className="ask-thumb" viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"
      style={down ? { transform: 'rotate(180deg)' } : undefined}>
      <path d={THUMB} fill="currentColor" />
    </svg>
  );
}
