import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DEFAULT_DRAG_DISTANCE, PetPointerGesture, type PetPointerInput } from './petPointer';

// A native call the test answers when it chooses.
class Held {
  calls = 0;
  private settle: { resolve: (v?: unknown) => void; reject: (e: unknown) => void }[] = [];
  call = (): Promise<unknown> => {
    this.calls += 1;
    return new Promise((resolve, reject) => this.settle.push({ resolve, reject }));
  };
  answer(): void {
    this.settle.shift()?.resolve(null);
  }
  refuse(error: unknown): void {
    this.settle.shift()?.reject(error);
  }
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function at(
  screenX: number,
  screenY: number,
  more: Partial<PetPointerInput> = {},
): PetPointerInput {
  return { pointerId: 1, button: 0, isPrimary: true, screenX, screenY, ...more };
}

describe('pet pointer gesture', () => {
  let begin: Held;
  let move: Held;
  let cancel: Held;
  let clicks: number;
  let gesture: PetPointerGesture;

  beforeEach(() => {
    begin = new Held();
    move = new Held();
    cancel = new Held();
    clicks = 0;
    gesture = new PetPointerGesture({
      beginDrag: begin.call,
      moveWindow: move.call,
      cancelDrag: cancel.call,
      click: () => {
        clicks += 1;
      },
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  // Pressed at (100, 100), moved through `path`, released at its last point.
  function press(path: readonly (readonly [number, number])[]): void {
    expect(gesture.down(at(100, 100))).toBe(true);
    for (const [x, y] of path) {
      gesture.move(at(x, y));
    }
    const [x, y] = path.at(-1) ?? [100, 100];
    gesture.up(at(x, y));
  }

  it.each([
    ['without moving', [], 1, 0],
    ['moving less than the distance, and back', [[105, 103], [100, 100]], 1, 0],
    ['moving 9 of 10 along both axes', [[105, 104]], 1, 0],
    ['moving the distance along both axes', [[106, 104]], 0, 1],
    ['moving well beyond it and back', [[160, 100], [100, 100]], 0, 1],
  ] as const)('a press released %s clicks for Ask %d time(s) and begins %d drag(s)', async (
    _case,
    path,
    clicked,
    begun,
  ) => {
    press(path);
    await flush();
    expect(clicks).toBe(clicked);
    expect(begin.calls).toBe(begun);
  });

  it('begins the drag once, then moves the window once the native side took it', async () => {
    gesture.down(at(100, 100));
    for (let x = 112; x <= 300; x += 20) {
      gesture.move(at(x, 100));
    }
    expect(begin.calls).toBe(1);
    expect(move.calls).toBe(0);
    begin.answer();
    await flush();
    expect(move.calls).toBe(1);
    move.answer();
    await flush();
    // The window manager may hand back a release, or nothing at all.
    gesture.up(at(300, 100));
    gesture.move(at(320, 100));
    await flush();
    expect([clicks, begin.calls, move.calls, cancel.calls]).toEqual([0, 1, 1, 0]);
  });

  it('starts nothing else when the drag is refused, and the next click still clicks', async () => {
    gesture.down(at(100, 100));
    gesture.move(at(130, 100));
    begin.refuse('pet window is already being dragged or updated');
    await flush();
    gesture.move(at(200, 100));
    gesture.up(at(200, 100));
    await flush();
    expect([clicks, begin.calls, move.calls, cancel.calls]).toEqual([0, 1, 0, 0]);
    expect(console.warn).toHaveBeenCalledWith(
      '[pet] the pet cannot be dragged now: pet window is already being dragged or updated',
    );

    press([]);
    expect(clicks).toBe(1);
  });

  it('gives the window back when it cannot be moved', async () => {
    gesture.down(at(100, 100));
    gesture.move(at(130, 100));
    begin.answer();
    await flush();
    move.refuse('the window cannot be dragged now');
    await flush();
    expect(cancel.calls).toBe(1);
    gesture.up(at(130, 100));
    expect(clicks).toBe(0);
  });

  it('leaves a drag released before the window was taken to the native side', async () => {
    gesture.down(at(100, 100));
    gesture.move(at(130, 100));
    gesture.up(at(130, 100));
    begin.answer();
    await flush();
    // The native side saw the button come up: it stores the place and ends the drag itself.
    expect([clicks, move.calls, cancel.calls]).toEqual([0, 0, 0]);
  });

  it.each([
    ['before the window was taken', false, 1, 0],
    ['once the window manager has it', true, 0, 1],
  ])('a cancelled pointer %s gives the window back %d time(s)', async (
    _case,
    taken,
    cancels,
    moves,
  ) => {
    gesture.down(at(100, 100));
    gesture.move(at(130, 100));
    if (taken) {
      begin.answer();
      await flush();
    }
    gesture.cancel(at(130, 100));
    begin.answer();
    await flush();
    expect(cancel.calls).toBe(cancels);
    expect(move.calls).toBe(moves);
    expect(clicks).toBe(0);
  });

  it('forgets a press whose pointer was cancelled', () => {
    gesture.down(at(100, 100));
    gesture.cancel(at(100, 100));
    gesture.up(at(100, 100));
    expect(clicks).toBe(0);
  });

  it.each([
    ['the right button', { button: 2 }],
    ['a second finger', { isPrimary: false }],
  ])('ignores %s', (_case, input) => {
    expect(gesture.down(at(100, 100, input))).toBe(false);
    gesture.move(at(200, 100, input));
    gesture.up(at(200, 100, input));
    expect([clicks, begin.calls]).toEqual([0, 0]);
  });

  it("follows only the pressed pointer's own moves and release", () => {
    gesture.down(at(100, 100));
    gesture.move(at(300, 100, { pointerId: 2 }));
    gesture.up(at(300, 100, { pointerId: 2 }));
    expect([clicks, begin.calls]).toEqual([0, 0]);
    gesture.up(at(100, 100));
    expect(clicks).toBe(1);
  });

  it("takes the desktop's distance once it is known", () => {
    gesture.setDragDistance(DEFAULT_DRAG_DISTANCE + 10);
    press([[115, 100]]);
    expect([clicks, begin.calls]).toEqual([1, 0]);
    press([[120, 100]]);
    expect(begin.calls).toBe(1);
  });
});
