import { describe, expect, it, vi } from 'vitest';

import { WindowDrag } from './windowDrag';

const FRAME = { x: 100, y: 200, width: 400, height: 300 };

describe('WindowDrag', () => {
  it('moves the frame read at the start by the pointer, one call at a time with the newest winning', async () => {
    let release: () => void = () => {};
    const invoke = vi.fn(async (command: string) => {
      if (command === 'get_ask_window_frame') {
        return { ...FRAME, min_width: 300, min_height: 100 };
      }
      await new Promise<void>((resolve) => {
        release = resolve;
      });
      return null;
    });
    const drag = new WindowDrag(invoke);
    await drag.begin(1000, 1000);
    drag.move(1010, 990);
    drag.move(1020, 980);
    drag.move(1030, 970);
    expect(invoke.mock.calls.filter(([command]) => command === 'set_ask_window_frame')).toHaveLength(1);
    release();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(3));
    release();
    expect(invoke.mock.calls.slice(1)).toEqual([
      ['set_ask_window_frame', { x: 110, y: 190, width: 400, height: 300 }],
      ['set_ask_window_frame', { x: 130, y: 170, width: 400, height: 300 }],
    ]);
  });

  it('moves nothing once the drag ended, even when the frame arrives late', async () => {
    let answer: (frame: unknown) => void = () => {};
    const invoke = vi.fn((command: string) =>
      command === 'get_ask_window_frame' ? new Promise((resolve) => (answer = resolve)) : Promise.resolve(null),
    );
    const drag = new WindowDrag(invoke);
    const begun = drag.begin(0, 0);
    drag.end();
    answer(FRAME);
    await begun;
    drag.move(50, 50);
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
