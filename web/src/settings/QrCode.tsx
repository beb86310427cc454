// A QR code drawn as SVG squares, crisp at any size.
import qrcode from 'qrcode-generator';
import { useMemo } from 'react';

const QUIET_ZONE = 2;

export default function QrCode({ text, label }: { text: string; label: string }) {
  const cells = useMemo(() => {
    const code = qrcode(0, 'M');
    code.addData(text);
    code.make();
    const count = code.getModuleCount();
    const path: string[] = [];
    for (let row = 0; row < count; row += 1) {
      for (let column = 0; column < count; column += 1) {
        if (code.isDark(row, column)) {
          path.push(`M${column + QUIET_ZONE} ${row + QUIET_ZONE}h1v1h-1z`);
        }
      }
    }
    return { size: count + 2 * QUIET_ZONE, path: path.join('') };
  }, [text]);
  return (
    <svg
      className="settings-qr"
      role="img"
      aria-label={label}
      viewBox={`0 0 ${cells.size} ${cells.size}`}
      shapeRendering="crispEdges"
    >
      <rect width={cells.size} height={cells.size} fill="#fff" />
      <path d={cells.path} fill="#3b2f2a" />
    </svg>
  );
}
