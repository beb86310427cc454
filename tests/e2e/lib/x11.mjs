// The virtual display as a user sees it: windows by class, the pointer and keyboard through
// xdotool, and screenshots of the whole display through ImageMagick's import. For what is not a
// web page: the tray icon and its menu.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

async function x11(display, command, args) {
  const { stdout } = await run(command, args, {
    env: { ...process.env, DISPLAY: display },
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

export function xdotool(display, args) {
  return x11(display, 'xdotool', args);
}

function parseGeometry(text) {
  const geometry = {};
  for (const line of text.split('\n')) {
    const [key, value] = line.split('=');
    if (value !== undefined) {
      geometry[key.toLowerCase()] = Number(value);
    }
  }
  return geometry;
}

// The mapped windows whose class is `className`, each as {window, x, y, width, height}; none
// is an empty list (xdotool then exits with status 1).
export function visibleWindows(display, className) {
  return visibleWindowsMatching(display, ['--class', className]);
}

// The same for the windows whose title matches the regular expression `title`.
export function visibleWindowsTitled(display, title) {
  return visibleWindowsMatching(display, ['--name', title]);
}

// The one visible window titled `title`, or undefined while there is none or more than one.
export async function onlyWindowTitled(display, title) {
  const windows = await visibleWindowsTitled(display, title);
  return windows.length === 1 ? windows[0] : undefined;
}

async function visibleWindowsMatching(display, match) {
  let ids;
  try {
    ids = (await xdotool(display, ['search', '--onlyvisible', ...match]))
      .split('\n')
      .filter(Boolean);
  } catch (error) {
    if (error.code === 1) {
      return [];
    }
    throw error;
  }
  const windows = [];
  for (const id of ids) {
    windows.push(parseGeometry(await xdotool(display, ['getwindowgeometry', '--shell', id])));
  }
  return windows;
}

// The ids of the mapped windows whose title matches the regular expression `title`.
export async function visibleWindowIdsTitled(display, title) {
  try {
    return (await xdotool(display, ['search', '--onlyvisible', '--name', title]))
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch (error) {
    if (error.code === 1) {
      return [];
    }
    throw error;
  }
}

// The ids of the root window's children as the server stacks them, the top-most first.
export async function stackingOrder(display) {
  const tree = await x11(display, 'xwininfo', ['-root', '-children']);
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((match) => Number.parseInt(match[1], 16));
}

// Raises the window whose title matches `title` once it is mapped, and gives it the focus.
export async function focusWindowTitled(display, title) {
  await xdotool(display, ['search', '--sync', '--name', title, 'windowraise', 'windowfocus']);
}

export function centre(window) {
  return {
    x: window.x + Math.floor(window.width / 2),
    y: window.y + Math.floor(window.height / 2),
  };
}

export async function moveTo(display, { x, y }) {
  await xdotool(display, ['mousemove', String(x), String(y)]);
}

export async function click(display, { x, y }, button) {
  await xdotool(display, ['mousemove', String(x), String(y), 'click', String(button)]);
}

// Presses the left button at `from`, moves in steps to `to` and releases there.
export async function drag(display, from, to, steps = 8) {
  const args = ['mousemove', String(from.x), String(from.y), 'mousedown', '1'];
  for (let step = 1; step <= steps; step += 1) {
    const x = Math.round(from.x + ((to.x - from.x) * step) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * step) / steps);
    args.push('mousemove', String(x), String(y));
  }
  args.push('mouseup', '1');
  await xdotool(display, args);
}

export async function keys(display, ...names) {
  await xdotool(display, ['key', ...names]);
}

export async function screenshot(display, path) {
  await x11(display, 'import', ['-window', 'root', path]);
}

// The pixels of a rectangle of a PNG file, as {x, y, r, g, b} relative to the rectangle.
export async function pixels(path, { x, y, width, height }) {
  const crop = `${width}x${height}+${x}+${y}`;
  const { stdout } = await run('convert', [path, '-crop', crop, 'txt:-'], {
    maxBuffer: 64 * 1024 * 1024,
  });
  const found = [];
  for (const line of stdout.split('\n')) {
    const match = /^(\d+),(\d+): \((\d+),(\d+),(\d+)/.exec(line);
    if (match) {
      const [px, py, r, g, b] = match.slice(1).map(Number);
      found.push({ x: px, y: py, r, g, b });
    }
  }
  return found;
}
