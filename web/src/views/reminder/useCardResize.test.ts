import { describe, expect, it, vi } from 'vitest';

import { deferred } from '../../frame/testing/deferred';
import { heightSender } from './useCardResize';

describe('the card height sent to the window', () => {
  it('sends one height at a time and only the latest of those that waited', async () => {
    const answers: ReturnType<typeof deferred<void>>[] = [];
    const sent: number[] = [];
    const send = heightSender((height) => {
      sent.push(height);
      const answer = deferred<void>();
      answers.push(answer);
      return answer.promise;
    });
    send(120);
    send(0); // not measured yet: ignored
    send(180);
    send(240);
    expect(sent).toEqual([120]);
    answers[0].resolve();
    await vi.waitFor(() => expect(sent).toEqual([120, 240]));
    answers[1].resolve();
    send(260);
    await vi.waitFor(() => expect(sent).toEqual([120, 240, 260]));
  });

  it('goes on after a refused height', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const sent: number[] = [];
    const send = heightSender(async (height) => {
      sent.push(height);
      if (height === 120) {
        throw 'invalid reminder content height';
      }
    });
    send(120);
    send(130);
    await vi.waitFor(() => expect(sent).toEqual([120, 130]));
    expect(console.warn).toHaveBeenCalledWith(
      '[reminders] failed to resize delivery window',
      'invalid reminder content height',
    );
  });
});
