// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { cleanup, render } from '@testing-library/react';
import { afterEach } from 'vitest';

import {
  HINT_SELECTOR,
  HintRegionReporter,
  type HintRegion,
  hintRegionsOf,
  MAX_HINT_REGIONS,
} from './hintRegions';
import PracticePromptBubble from './reminder/PracticePromptBubble';
import { measureHints } from './usePointerHints';

const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

describe('hintRegionsOf', () => {
  it.each([
    ['whole pixels stay', box(4, 48, 64, 76), [{ x: 4, y: 48, width: 60, height: 28 }]],
    ['fractions widen the region', box(4.5, 48.2, 63.1, 75.9), [{ x: 4, y: 48, width: 60, height: 28 }]],
    ['no area: not shown', box(10, 10, 10, 40), []],
    ['not laid out', box(Number.NaN, 0, 10, 10), []],
    ['kept within what the native side takes', box(-20000, 0, 30000, 5), [{ x: -16384, y: 0, width: 16384, height: 5 }]],
  ])('%s', (_, given, expected) => {
    expect(hintRegionsOf([given])).toEqual(expected);
  });

  it('keeps the first 32', () => {
    const many = Array.from({ length: 40 }, (_, i) => box(i, 0, i + 1, 1));
    const regions = hintRegionsOf(many);
    expect(regions).toHaveLength(MAX_HINT_REGIONS);
    expect(regions.at(-1)).toEqual({ x: 31, y: 0, width: 1, height: 1 });
  });
});

describe('HintRegionReporter', () => {
  const pill: HintRegion = { x: 4, y: 48, width: 60, height: 28 };
  const bubble: HintRegion = { x: 100, y: 20, width: 80, height: 40 };

  function deferredSend() {
    const sent: HintRegion[][] = [];
    const waiting: Array<() => void> = [];
    const send = (regions: HintRegion[]) => {
      sent.push(regions);
      return new Promise<void>((resolve) => waiting.push(resolve));
    };
    const answerAll = async () => {
      while (waiting.length > 0) {
        waiting.shift()?.();
        await Promise.resolve();
        await Promise.resolve();
      }
    };
    return { sent, send, answerAll };
  }

  it('sends the empty list first, which clears an earlier page’s', async () => {
    const { sent, send, answerAll } = deferredSend();
    const reporter = new HintRegionReporter(send);
    const flushed = reporter.flush();
    await answerAll();
    await flushed;
    expect(sent).toEqual([[]]);
  });

  it('sends one call at a time, the latest regions last, and nothing already sent', async () => {
    const { sent, send, answerAll } = deferredSend();
    const reporter = new HintRegionReporter(send);
    reporter.update([pill]);
    // While the first call runs: two changes, of which only the last counts.
    reporter.update([pill, bubble]);
    reporter.update([bubble]);
    expect(sent).toEqual([[pill]]);
    await answerAll();
    expect(sent).toEqual([[pill], [bubble]]);
    reporter.update([{ ...bubble }]);
    await answerAll();
    expect(sent).toHaveLength(2);
    reporter.update([]);
    await answerAll();
    expect(sent.at(-1)).toEqual([]);
  });
});

describe('measureHints', () => {
  it('measures what the page shows to press besides the pet, and nothing else', () => {
    document.body.innerHTML = `
      <div class="pet-view">
        <div class="pet-stage"></div>
        <button class="skill-menu-toggle"></button>
        <div class="wellness-bubble"></div>
      </div>`;
    const rects: Record<string, DOMRect> = {
      'pet-stage': new DOMRect(0, 88, 292, 292),
      'skill-menu-toggle': new DOMRect(116, 160, 60, 28),
      'wellness-bubble': new DOMRect(80, 20, 132, 48),
    };
    for (const element of Array.from(document.querySelectorAll('.pet-view *'))) {
      element.getBoundingClientRect = () => rects[element.className];
    }
    expect(measureHints(document.body)).toEqual([
      { x: 116, y: 160, width: 60, height: 28 },
      { x: 80, y: 20, width: 132, height: 48 },
    ]);
  });
});

describe('what the pet page shows to press', () => {
  afterEach(cleanup);

  // A button outside every hint region lets its click through to the window below the pet.
  it('takes the practice prompt\'s Send', () => {
    const view = render(
      <PracticePromptBubble prompt={{ tutorialId: 'practice-1', submitting: false, submit: () => {} }} />,
    );
    const buttons = [...view.container.querySelectorAll('button')];
    expect(buttons).not.toHaveLength(0);
    for (const button of buttons) {
      expect(button.closest(HINT_SELECTOR)).not.toBeNull();
    }
  });
});
