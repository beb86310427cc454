import { describe, expect, it } from 'vitest';

import { languageListPlacement } from './languageListPlacement';

describe('languageListPlacement', () => {
  it.each<[string, { left: number; top: number; bottom: number }, { width: number; height: number }, { left: number; top: number; height: number }]>([
    ['below the button', { left: 100, top: 50, bottom: 90 }, { width: 800, height: 600 }, { left: 98.5, top: 97, height: 190 }],
    ['above when it would pass the bottom', { left: 100, top: 500, bottom: 540 }, { width: 800, height: 600 }, { left: 98.5, top: 303, height: 190 }],
    ['kept 8 points inside on the left', { left: 2, top: 50, bottom: 90 }, { width: 800, height: 600 }, { left: 8, top: 97, height: 190 }],
    ['kept 198 points from the right', { left: 700, top: 50, bottom: 90 }, { width: 800, height: 600 }, { left: 602, top: 97, height: 190 }],
    ['as tall as the window allows, inside it', { left: 100, top: 50, bottom: 90 }, { width: 800, height: 150 }, { left: 98.5, top: 8, height: 134 }],
  ])('%s', (_, button, viewport, expected) => {
    expect(languageListPlacement(button, 3, viewport)).toEqual(expected);
  });
});
