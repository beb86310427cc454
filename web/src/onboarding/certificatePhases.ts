// "Make it Official": the stamp, the frame, then the hand-over of the adoption record.
import type { AdoptionRecord } from './requests';

export type CertificatePhase = 'editing' | 'stamping' | 'framing' | 'framed';

export const STAMPING_MS = 650;
export const RECORD_MIN_MS = 550;
export const FRAMED_AFTER_MS = 680;
export const HAND_OVER_AFTER_MS = 2_500;

export interface CertificateRun {
  // Forms the adoption record; awaited alongside the stamp.
  formRecord(): AdoptionRecord | Promise<AdoptionRecord>;
  onPhase(phase: CertificatePhase): void;
  // The shell adopts; a rejection sends the certificate back to editing.
  handOver(record: AdoptionRecord): Promise<void>;
  // A failure anywhere after the press.
  onFailure(error: unknown): void;
}

function wait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) {
      reject(signal.reason);
      return;
    }
    const timer = setTimeout(resolve, ms);
    signal.addEventListener(
      'abort',
      () => {
        clearTimeout(timer);
        reject(signal.reason);
      },
      { once: true },
    );
  });
}

// Runs the phases from the press on; the returned function cancels a run (the view went away)
// without reporting anything.
export function runCertificatePhases(run: CertificateRun): () => void {
  const controller = new AbortController();
  const { signal } = controller;
  void (async () => {
    run.onPhase('stamping');
    const recordReady = Promise.all([
      Promise.resolve().then(() => run.formRecord()),
      wait(RECORD_MIN_MS, signal),
    ]).then(([record]) => record);
    // Keep an early rejection from going unhandled while the stamp plays.
    recordReady.catch(() => {});
    await wait(STAMPING_MS, signal);
    run.onPhase('framing');
    const record = await recordReady;
    await wait(FRAMED_AFTER_MS, signal);
    run.onPhase('framed');
    await wait(HAND_OVER_AFTER_MS, signal);
    await run.handOver(record);
  })().catch((error: unknown) => {
    if (signal.aborted) {
      return;
    }
    run.onPhase('editing');
    run.onFailure(error);
  });
  return () => controller.abort(new DOMException('certificate closed', 'AbortError'));
}
