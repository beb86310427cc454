// Records the main window's appear event each time the shown prompt turns visible to the user.
import type { UpdatePrompt } from './attemptRecord';
import { appearEvent } from './petPromptProtocol';

export class MainAppearWatch {
  private prompt: UpdatePrompt | null = null;
  private suppressed = false;
  private wasVisible = false;
  private generation = 0;

  constructor(
    private readonly isVisible: () => Promise<boolean>,
    private readonly track: (name: string, properties: Record<string, unknown>) => void,
  ) {}

  // A new prompt (other kind or version) starts the watch anew.
  follow(prompt: UpdatePrompt | null, suppressed: boolean): void {
    const changed =
      prompt?.version !== this.prompt?.version || prompt?.kind !== this.prompt?.kind;
    this.prompt = prompt;
    this.suppressed = suppressed;
    if (changed || suppressed) {
      this.wasVisible = false;
    }
    void this.look();
  }

  // On focus and visibility changes.
  async look(): Promise<void> {
    const prompt = this.prompt;
    if (prompt === null || this.suppressed) {
      return;
    }
    const generation = ++this.generation;
    let visible: boolean;
    try {
      visible = (await this.isVisible()) && document.visibilityState === 'visible';
    } catch {
      visible = false;
    }
    if (generation !== this.generation || this.prompt !== prompt || this.suppressed) {
      return;
    }
    if (visible && !this.wasVisible) {
      const [name, properties] = appearEvent(prompt);
      this.track(name, { ...properties, source: 'main_app' });
    }
    this.wasVisible = visible;
  }
}
