// Reports the first time the pet was truly seen, once per device (also across restarts), and
// every display failure before that.
import { frameKeys, readFlag, type StorageArea, writeFlag } from '../../storage';
import type { Properties } from './envelope';

export const FIRST_DISPLAY_EVENT = 'first_pet_display_result';

export interface FirstDisplaySender {
  // Sends the event; resolves to the service's status code (null when unknown).
  send(properties: Properties, insertId: string): Promise<number | null>;
  deviceId(): string | null;
}

export class FirstPetDisplayReporter {
  private visible = false;
  private sending = false;

  constructor(
    private readonly area: StorageArea,
    private readonly sender: FirstDisplaySender,
  ) {}

  async record(result: Properties): Promise<void> {
    if (this.visible || this.sending) {
      return;
    }
    if (readFlag(this.area, frameKeys.firstPetVisible, '1')) {
      this.visible = true;
      return;
    }
    const { outcome } = result;
    const base = { attempt_id: result.attempt_id, reason_code: result.reason_code };
    try {
      if (outcome === 'failed' || outcome === 'timed_out') {
        const id = typeof result.attempt_id === 'string' && result.attempt_id !== '' ? result.attempt_id : null;
        if (id !== null) {
          await this.sender.send({ ...base, outcome }, `${FIRST_DISPLAY_EVENT}:${outcome}:${id}`);
        }
        return;
      }
      const seen =
        outcome === 'visible_expected' &&
        result.renderer_presentation_stage === 'presented' &&
        result.should_show === true &&
        result.window_exists === true &&
        result.window_logically_visible === true &&
        result.window_reachable === true &&
        result.window_dwm_cloaked !== true;
      const device = this.sender.deviceId();
      if (!seen || device === null || device === '') {
        return;
      }
      this.sending = true;
      const status = await this.sender.send(
        { ...base, outcome: 'visible' },
        `${FIRST_DISPLAY_EVENT}:visible:${device}`,
      );
      if (status !== null && status >= 200 && status < 300) {
        this.visible = true;
        writeFlag(this.area, frameKeys.firstPetVisible, '1');
      }
    } catch (error) {
      console.warn('[analytics] first pet display tracking failed:', error);
    } finally {
      this.sending = false;
    }
  }
}
