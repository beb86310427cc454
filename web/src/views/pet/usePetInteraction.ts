import {
  type KeyboardEventHandler,
  type MouseEvent,
  type PointerEvent,
  useEffect,
  useMemo,
  useRef,
} from 'react';
import { z } from 'zod';

import { errorText, invoke } from '../../frame/bridge';
import { activationKeyHandler } from './petActivation';
import { DEFAULT_DOUBLE_CLICK_MS, doubleClickFilter } from './petDoubleClick';
import { PetPointerGesture, type PetPointerPort } from './petPointer';

export const BEGIN_DRAG_COMMAND = 'begin_pet_window_drag';
export const MOVE_WINDOW_COMMAND = 'plugin:window|start_dragging';
export const CANCEL_DRAG_COMMAND = 'cancel_pet_window_drag';
export const DRAG_DISTANCE_COMMAND = 'get_drag_start_distance';
export const DOUBLE_CLICK_INTERVAL_COMMAND = 'get_double_click_interval_ms';

const dragDistanceSchema = z.number().int().positive();
const doubleClickIntervalSchema = z.number().positive().finite();

// What the pet (its video or its drawing) does with the pointer and the keyboard.
export interface PetInteraction {
  readonly onPointerDown: (event: PointerEvent<Element>) => void;
  readonly onPointerMove: (event: PointerEvent<Element>) => void;
  readonly onPointerUp: (event: PointerEvent<Element>) => void;
  readonly onPointerCancel: (event: PointerEvent<Element>) => void;
  readonly onClick: (event: MouseEvent<Element>) => void;
  readonly onKeyDown: KeyboardEventHandler<Element>;
}

function nativePort(click: () => void): PetPointerPort {
  return {
    beginDrag: () => invoke(BEGIN_DRAG_COMMAND),
    moveWindow: () => invoke(MOVE_WINDOW_COMMAND),
    cancelDrag: () => invoke(CANCEL_DRAG_COMMAND),
    click,
  };
}

// A double click on the pet (or Enter or Space on it, for the keyboard) runs `activate`;
// pressing and moving it drags the pet window.
export function usePetInteraction(activate: () => void): PetInteraction {
  const doubleClickMs = useRef(DEFAULT_DOUBLE_CLICK_MS);
  const gesture = useMemo(
    () =>
      new PetPointerGesture(nativePort(doubleClickFilter(activate, () => doubleClickMs.current))),
    [activate],
  );

  useEffect(() => {
    let current = true;
    invoke(DRAG_DISTANCE_COMMAND).then(
      (answer) => {
        const distance = dragDistanceSchema.safeParse(answer);
        if (current && distance.success) {
          gesture.setDragDistance(distance.data);
        }
      },
      (error: unknown) =>
        console.warn(`[pet] no drag distance from the desktop: ${errorText(error)}`),
    );
    invoke(DOUBLE_CLICK_INTERVAL_COMMAND).then(
      (answer) => {
        const interval = doubleClickIntervalSchema.safeParse(answer);
        if (current && interval.success) {
          doubleClickMs.current = interval.data;
        }
      },
      (error: unknown) =>
        console.warn(`[pet] no double-click interval from the desktop: ${errorText(error)}`),
    );
    return () => {
      current = false;
    };
  }, [gesture]);

  return useMemo(
    () => ({
      onPointerDown: (event) => {
        if (!gesture.down(event)) {
          return;
        }
        try {
          event.currentTarget.setPointerCapture(event.pointerId);
        } catch {
          // The pointer is already gone; its release ends the gesture all the same.
        }
      },
      onPointerMove: (event) => gesture.move(event),
      onPointerUp: (event) => gesture.up(event),
      onPointerCancel: (event) => gesture.cancel(event),
      // Pointer clicks are the gesture's; a click without a pointer (assistive technology)
      // has no detail.
      onClick: (event) => {
        if (event.detail === 0) {
          activate();
        }
      },
      onKeyDown: activationKeyHandler(activate),
    }),
    [gesture, activate],
  );
}
