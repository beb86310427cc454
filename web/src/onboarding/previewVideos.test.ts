import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { forgetPreviewVideos, loadPreviewVideos, previewSlot, previewVideosOf } from './previewVideos';

const ID = 'abe495c2-2a5f-4528-a2ef-6a1d7e242650';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  forgetPreviewVideos();
});
afterEach(() => vi.restoreAllMocks());

describe('loadPreviewVideos', () => {
  it('keys each downloadable video under its position, all at once, and keeps the order', async () => {
    const answers: ((path: string) => void)[] = [];
    const invoke = vi.fn(
      (_command: string, _args: Record<string, unknown>) =>
        new Promise<unknown>((resolve) => answers.push(resolve)),
    );
    const loading = loadPreviewVideos(
      {
        id: ID,
        videos: [
          { slot: 'idle', url: 'https://media.example/a.mp4' },
          { slot: 'wave', url: 'corvel-assets://localhost/companions/b.webm' },
          { slot: 'hop', url: 'https://media.example/c.mp4' },
        ],
      },
      invoke,
    );
    await Promise.resolve();
    // Both downloads were asked before either answered.
    expect(invoke.mock.calls).toEqual([
      ['cache_companion_video', { companionId: ID, slot: '01-transition', url: 'https://media.example/a.mp4' }],
      ['cache_companion_video', { companionId: ID, slot: '03-transition', url: 'https://media.example/c.mp4' }],
    ]);
    answers[1]?.('/data/companions/x/keyed-videos/03-transition.mov');
    answers[0]?.('/data/companions/x/keyed-videos/01-transition.mov');
    expect(await loading).toEqual([
      { source: '/data/companions/x/keyed-videos/01-transition.mov', local: true },
      { source: 'corvel-assets://localhost/companions/b.webm', local: false },
      { source: '/data/companions/x/keyed-videos/03-transition.mov', local: true },
    ]);
  });

  it('leaves out a video that cannot be keyed or answers no path, and reads the plain list', async () => {
    const invoke = vi.fn(async (_command: string, args: Record<string, unknown>) => {
      if (args.slot === '01-transition') {
        throw new Error('ffmpeg failed');
      }
      return args.slot === '02-transition' ? '' : '/keyed/03.mov';
    });
    const videos = await loadPreviewVideos(
      { id: ID, videoUrls: ['https://m/1.mp4', 'https://m/2.mp4', 'https://m/3.mp4', '  '] },
      invoke,
    );
    expect(videos).toEqual([{ source: '/keyed/03.mov', local: true }]);
    expect(invoke).toHaveBeenCalledTimes(3);
  });

  it('asks nothing for a companion without videos', async () => {
    const invoke = vi.fn();
    expect(await loadPreviewVideos({ id: ID }, invoke)).toEqual([]);
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('previewVideosOf', () => {
  it('loads a companion once per page until its videos change', async () => {
    const invoke = vi.fn(async () => '/keyed/01.mov');
    const companion = { id: ID, videoUrls: ['https://m/1.mp4'] };
    await previewVideosOf(companion, invoke);
    await previewVideosOf({ ...companion }, invoke);
    expect(invoke).toHaveBeenCalledTimes(1);
    await previewVideosOf({ ...companion, videoUrls: ['https://m/2.mp4'] }, invoke);
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it('names slots by position counting from one', () => {
    expect([1, 2, 9].map(previewSlot)).toEqual(['01-transition', '02-transition', '09-transition']);
  });
});
