// A panel along the bottom of the display that reserves its room as desktop panels do (a dock
// window with a partial strut), for the cases where the pet must keep clear of it. trayer serves
// as the panel; the suite's tray host already holds the tray, so this one stays empty.

import { hasExited, start, stop } from './processes.mjs';
import { poll } from './wait.mjs';
import { visibleWindows } from './x11.mjs';
import { SCREEN } from './xvfb.mjs';

export const PANEL_HEIGHT = 40;

// Resolves once the panel shows; resolves to the function that stops it again.
export async function startBottomPanel(display) {
  const args = [
    '--edge', 'bottom', '--align', 'left', '--widthtype', 'percent', '--width', '100',
    '--height', String(PANEL_HEIGHT), '--SetDockType', 'true', '--SetPartialStrut', 'true',
  ];
  const panel = start('trayer', args, {
    env: { ...process.env, DISPLAY: display },
    stdio: 'ignore',
  });
  await poll(15000, 'the bottom panel to show', async () => {
    if (hasExited(panel)) {
      throw Object.assign(new Error('the bottom panel (trayer) exited'), { fatal: true });
    }
    const windows = await visibleWindows(display, 'trayer');
    const shown = windows.some(
      (window) => window.y === SCREEN.height - PANEL_HEIGHT && window.width === SCREEN.width,
    );
    return shown ? true : undefined;
  }).catch(async (error) => {
    await stop(panel);
    throw error;
  });
  return () => stop(panel);
}
