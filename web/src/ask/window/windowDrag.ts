// Moving the frameless Ask panel: the frame is read when the drag starts and every move sets
// it from there, one call at a time with the newest position winning.
export interface AskFrame {
  x: number;
  y: number;
  width: number;
  height: number;
}

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export class WindowDrag {
  private start: { frame: AskFrame; screenX: number; screenY: number } | null = null;
  private pending: AskFrame | null = null;
  private inFlight = false;
  private ended = true;

  constructor(private readonly invoke: Invoke) {}

  async begin(screenX: number, screenY: number): Promise<void> {
    this.ended = false;
    this.start = null;
    const frame = (await this.invoke('get_ask_window_frame')) as AskFrame;
    if (!this.ended) {
      this.start = { frame, screenX, screenY };
    }
  }

  move(screenX: number, screenY: number): void {
    const start = this.start;
    if (start === null) {
      return;
    }
    this.pending = {
      x: start.frame.x + (screenX - start.screenX),
      y: start.frame.y + (screenY - start.screenY),
      width: start.frame.width,
      height: start.frame.height,
    };
    void this.flush();
  }

  end(): void {
    this.ended = true;
    this.start = null;
  }

  private async flush(): Promise<void> {
    if (this.inFlight || this.pending === null) {
      return;
    }
    const frame = this.pending;
    this.pending = null;
    this.inFlight = true;
    try {
      await this.invoke('set_ask_window_frame', { ...frame });
    } catch (error) {
      console.warn('[ask] could not move the panel', error);
    } finally {
      this.inFlight = false;
    }
    await this.flush();
  }
}
