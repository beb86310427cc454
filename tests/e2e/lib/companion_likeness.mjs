// How much a part of the screen looks like a companion's own first frame, keyed as the
// application keys it: both are averaged over a coarse grid and compared colour by colour where
// the frame is opaque, so the desktop behind the pet and its gentle breathing do not count,
// while another drawing or an empty stage does.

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

// The cells of a 16 x 16 grid over the picture `args` make, as [r, g, b] (0-255).
async function grid(args) {
  const { stdout } = await run(
    'convert',
    [...args, '-filter', 'box', '-resize', `${GRID}x${GRID}!`, '-depth', '8', 'txt:-'],
    { maxBuffer: 16 * 1024 * 1024 },
  );
  const cells = [];
  for (const line of stdout.split('\n')) {
    const match = /^\d+,\d+: \(([\d.]+),([\d.]+),([\d.]+)/.exec(line);
    if (match) {
      cells.push(match.slice(1, 4).map(Number));
    }
  }
  return cells;
}

// The rectangle `stage` of `screenPng` against the frame drawn at the stage's size (the pet
// fills its square stage): the mean difference per colour channel (0-255) over the cells the
// frame covers whole, and how many cells those are.
export async function likeness(screenPng, stage, framePng) {
  const size = `${stage.width}x${stage.height}!`;
  const shown = await grid([screenPng, '-crop', `${stage.width}x${stage.height}+${stage.x}+${stage.y}`, '+repage']);
  const colours = await grid([framePng, '-resize', size, '-background', 'black', '-alpha', 'remove']);
  const coverage = await grid([framePng, '-resize', size, '-alpha', 'extract']);
  let sum = 0;
  let cells = 0;
  coverage.forEach(([alpha], i) => {
    if (alpha >= 250) {
      cells += 1;
      for (let c = 0; c < 3; c += 1) {
        sum += Math.abs(shown[i][c] - colours[i][c]);
      }
    }
  });
  return { difference: cells === 0 ? Infinity : sum / (cells * 3), cells };
}
