import { describe, expect, it, vi } from 'vitest';

import type { UpdatePrompt } from './attemptRecord';
import { MainPromptRelay } from './mainPromptRelay';

function relayWith(prompt: UpdatePrompt | null, defer = false) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const sent: [string, string, unknown][] = [];
  const tracked: [string, Record<string, unknown>][] = [];
  const runUpdate = vi.fn();
  const state = { prompt, defer };
  const relay = new MainPromptRelay({
    bridge: {
      emitTo: async (target, event, payload) => void sent.push([target, event, payload]),
      listen: async (event, handler) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    },
    prompt: () => state.prompt,
    deferPetPrompt: () => state.defer,
    runUpdate,
    track: (name, properties) => void tracked.push([name, properties]),
  });
  relay.start();
  return { relay, handlers, sent, tracked, runUpdate, state };
}

describe('MainPromptRelay', () => {
  it('answers requests with the offer, or null while the pet must not show it', async () => {
    const side = relayWith({ version: '3.1.2', kind: 'ready' });
    await Promise.resolve();
    side.handlers.get('app-update:request')!(undefined);
    side.state.defer = true;
    side.relay.send();
    side.state.defer = false;
    side.relay.send();
    expect(side.sent).toEqual([
      ['pet', 'app-update:state', { version: '3.1.2', kind: 'ready' }],
      ['pet', 'app-update:state', null],
      ['pet', 'app-update:state', { version: '3.1.2', kind: 'ready' }],
    ]);
  });

  it('runs the pet click and records its appear event only for the pet source', async () => {
    const side = relayWith({ version: '3.2.0', kind: 'failed' });
    await Promise.resolve();
    side.handlers.get('app-update:action')!('main_app');
    side.handlers.get('app-update:action')!('desktop_pet');
    side.handlers.get('app-update:shown')!('desktop_pet');
    side.handlers.get('app-update:shown')!('other');
    expect(side.runUpdate).toHaveBeenCalledTimes(1);
    expect(side.runUpdate).toHaveBeenCalledWith('desktop_pet');
    expect(side.tracked).toEqual([
      ['update_official_website_appear', { result: 'failed', source: 'desktop_pet' }],
    ]);
    side.state.prompt = null;
    side.handlers.get('app-update:shown')!('desktop_pet');
    expect(side.tracked).toHaveLength(1);
    side.relay.end();
    expect(side.handlers.size).toBe(0);
  });
});
