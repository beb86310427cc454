import { describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../../diagnostics/testing/memoryArea';
import { FirstPetDisplayReporter } from './firstPetDisplayReporter';

const visible = {
  attempt_id: 'a1',
  outcome: 'visible_expected',
  reason_code: null,
  renderer_presentation_stage: 'presented',
  should_show: true,
  window_exists: true,
  window_logically_visible: true,
  window_reachable: true,
  window_dwm_cloaked: false,
};

function setup(status: number | null = 200, area = memoryArea()) {
  const send = vi.fn(async (_properties: Record<string, unknown>, _insertId: string) => status);
  const reporter = new FirstPetDisplayReporter(area, { send, deviceId: () => 'device-1' });
  return { reporter, send, area };
}

describe('the first pet display', () => {
  it('is reported once when accepted, also after a restart', async () => {
    const first = setup();
    await first.reporter.record(visible);
    await first.reporter.record(visible);
    expect(first.send.mock.calls).toEqual([
      [{ attempt_id: 'a1', reason_code: null, outcome: 'visible' }, 'first_pet_display_result:visible:device-1'],
    ]);
    const restarted = setup(200, first.area);
    await restarted.reporter.record(visible);
    await restarted.reporter.record({ ...visible, outcome: 'failed' });
    expect(restarted.send).not.toHaveBeenCalled();
  });

  it('is tried again when the service did not accept it', async () => {
    const { reporter, send } = setup(500);
    await reporter.record(visible);
    await reporter.record(visible);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it('reports every failure before it, and nothing for a window not really visible', async () => {
    const { reporter, send } = setup();
    await reporter.record({ ...visible, outcome: 'failed', reason_code: 'decode' });
    await reporter.record({ ...visible, outcome: 'timed_out' });
    await reporter.record({ ...visible, window_dwm_cloaked: true });
    await reporter.record({ ...visible, window_reachable: false });
    expect(send.mock.calls.map(([, id]) => id)).toEqual([
      'first_pet_display_result:failed:a1',
      'first_pet_display_result:timed_out:a1',
    ]);
  });
});
