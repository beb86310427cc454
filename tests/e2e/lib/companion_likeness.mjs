// How much a part of the screen looks like a companion's own first frame, keyed as the
// application keys it: both are averaged over a coarse grid and compared colour by colour, so
// the pet's gentle breathing does not count, while another drawing or an empty stage does.

import { execFile } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const MEDIA = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'backend', 'assets', 'media', 'companions');
// The application's green-screen key (chromakey, then despill).
const KEY_FILTER = 'chromakey=0x00FF00:0.22:0.10,despill=type=green:mix=0.5:expand=0.1,format=rgba';
const GRID = 16;

export async function keyedFirstFrame(companionId, output) {
  const clip = join(MEDIA, companionId, 'green-screen-idle.mp4');
  await run('ffmpeg', ['-v', 'error', '-y', '-i', clip, '-vf', KEY_FILTER, '-frames:v', '1', output]);
  return output;
}

async function grid(args) {
  const { stdout } = await run('convert', [...args, '-filter', 'box', '-resize', `${GRID}x${GRID}!`, 'txt:-'], {
    maxBuffer: 16 * 1024 * 1024,
  });
  const cells = [];
  for (const line of stdout.split('\n')) {
    const match = /^\d+,\d+: \(([\d.]+),([\d.]+),([\d.]+)/.exec(line);
    if (match) {
      cells.push(match.slice(1, 4).map(Number));
    }
  }
  return cells;
}

// The average colour of a rectangle of a PNG, as "rgb(r,g,b)".
export async function averageColour(png, { x, y, width, height }) {
  const { stdout } = await run('convert', [png, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-resize', '1x1!', '-format', '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]', 'info:']);
  return `rgb(${stdout.trim()})`;
}

function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) {
    for (let c = 0; c < 3; c += 1) {
      sum += Math.abs(a[i][c] - b[i][c]);
    }
  }
  return sum / (a.length * 3);
}

// The rectangle `stage` of `screenPng` against the frame drawn over `background` at the stage's
// size (the pet fills its square stage): {toFrame, toBackground}, mean differences per colour
// channel on a 0-255 scale.
export async function likeness(screenPng, stage, framePng, background) {
  const crop = `${stage.width}x${stage.height}+${stage.x}+${stage.y}`;
  const shown = await grid([screenPng, '-crop', crop, '+repage']);
  const expected = await grid([
    framePng,
    '-resize',
    `${stage.width}x${stage.height}`,
    '-background',
    background,
    '-flatten',
  ]);
  const empty = await grid(['-size', `${stage.width}x${stage.height}`, `xc:${background}`]);
  return { toFrame: meanDifference(shown, expected), toBackground: meanDifference(shown, empty) };
}
