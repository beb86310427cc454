// The pet's pointer gesture: a press on the pet is a click until the pointer has travelled the
// desktop's drag distance with the button down; then it is a drag, which the native side
// carries out. A click is reported (two make the double click that asks for Ask); a drag never is.
import { errorText } from '../../frame/bridge';

// Qt's own default, for the moments before the desktop has said.
export const DEFAULT_DRAG_DISTANCE = 10;

// What the gesture asks of the native side and of the page.
export interface PetPointerPort {
  // Takes the pet window for a drag; rejects when someone else holds it.
  beginDrag(): Promise<unknown>;
  // Moves the window with the pointer (the window manager's move, or the native side's own)
  // until the button comes up.
  moveWindow(): Promise<unknown>;
  // Gives the window back without storing anything.
  cancelDrag(): Promise<unknown>;
  click(): void;
}

// What the gesture reads of a pointer event.
export interface PetPointerInput {
  readonly pointerId: number;
  readonly button: number;
  readonly isPrimary: boolean;
  readonly screenX: number;
  readonly screenY: number;
}

interface Pressed {
  readonly kind: 'pressed';
  readonly pointerId: number;
  readonly x: number;
  readonly y: number;
}

interface Dragging {
  readonly kind: 'dragging';
  readonly pointerId: number;
  // 'beginning' until the native side took the window, then 'moving'.
  stage: 'beginning' | 'moving';
  released: boolean;
  cancelled: boolean;
}

export class PetPointerGesture {
  private press: Pressed | Dragging | null = null;
  private dragDistance = DEFAULT_DRAG_DISTANCE;

  constructor(private readonly port: PetPointerPort) {}

  setDragDistance(distance: number): void {
    this.dragDistance = distance;
  }

  // True when the press starts a gesture, so that the page keeps the pointer's events while it
  // leaves the small window.
  down(event: PetPointerInput): boolean {
    if (event.button !== 0 || !event.isPrimary) {
      return false;
    }
    this.press = {
      kind: 'pressed',
      pointerId: event.pointerId,
      x: event.screenX,
      y: event.screenY,
    };
    return true;
  }

  move(event: PetPointerInput): void {
    const press = this.press;
    if (press?.kind !== 'pressed' || press.pointerId !== event.pointerId) {
      return;
    }
    // Measured as the desktop measures it: along both axes together.
    const travelled = Math.abs(event.screenX - press.x) + Math.abs(event.screenY - press.y);
    if (travelled < this.dragDistance) {
      return;
    }
    const drag: Dragging = {
      kind: 'dragging',
      pointerId: press.pointerId,
      stage: 'beginning',
      released: false,
      cancelled: false,
    };
    this.press = drag;
    void this.drag(drag);
  }

  up(event: PetPointerInput): void {
    const press = this.press;
    if (press === null || press.pointerId !== event.pointerId) {
      return;
    }
    if (press.kind === 'pressed') {
      this.press = null;
      this.port.click();
      return;
    }
    // The native side ends the drag when the button comes up.
    press.released = true;
  }

  cancel(event: PetPointerInput): void {
    const press = this.press;
    if (press === null || press.pointerId !== event.pointerId) {
      return;
    }
    if (press.kind === 'pressed') {
      this.press = null;
    } else if (press.stage === 'beginning') {
      press.cancelled = true;
    }
    // Once moving, the window manager may have taken the pointer, which the page hears as a
    // cancel: the drag goes on.
  }

  private async drag(drag: Dragging): Promise<void> {
    try {
      await this.port.beginDrag();
    } catch (error) {
      console.warn(`[pet] the pet cannot be dragged now: ${errorText(error)}`);
      this.finish(drag);
      return;
    }
    if (drag.cancelled) {
      await this.giveBack();
    } else if (!drag.released) {
      drag.stage = 'moving';
      try {
        await this.port.moveWindow();
      } catch (error) {
        console.warn(`[pet] the pet window cannot be moved: ${errorText(error)}`);
        await this.giveBack();
      }
    }
    // Released before the window was taken: the native side saw the button come up and ends
    // the drag itself.
    this.finish(drag);
  }

  private async giveBack(): Promise<void> {
    try {
      await this.port.cancelDrag();
    } catch (error) {
      console.warn(`[pet] the pet drag could not be cancelled: ${errorText(error)}`);
    }
  }

  // The page stops following the pointer: a window manager's move takes the pointer away and
  // its release may never reach the page.
  private finish(drag: Dragging): void {
    if (this.press === drag) {
      this.press = null;
    }
  }
}
