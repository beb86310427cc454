// The size of the adoption scene's canvas that fits the room it is given, following the room as
// the window is resized. Null until measured (and where nothing can measure, as in tests): the
// style sheet's full-width canvas stands.
import { type RefObject, useLayoutEffect, useState } from 'react';

import { fitScene, type Size } from './sceneLayout';

export function useSceneFit(room: RefObject<HTMLElement | null>, measured: boolean): Size | null {
  const [fit, setFit] = useState<Size | null>(null);
  useLayoutEffect(() => {
    const element = room.current;
    if (!measured || element === null || typeof ResizeObserver === 'undefined') {
      return undefined;
    }
    const measure = () => {
      const next = fitScene({ width: element.clientWidth, height: element.clientHeight });
      setFit((current) =>
        current?.width === next?.width && current?.height === next?.height ? current : next,
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [room, measured]);
  return fit;
}
