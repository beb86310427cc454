import { useEffect, useState } from 'react';

export interface WindowSize {
  readonly width: number;
  readonly height: number;
}

function sizeOf(view: Window): WindowSize {
  return { width: view.innerWidth, height: view.innerHeight };
}

// The window's content size, followed through resizes (a scale change resizes the window).
export function useWindowSize(view: Window = window): WindowSize {
  const [size, setSize] = useState<WindowSize>(() => sizeOf(view));
  useEffect(() => {
    const onResize = () => {
      const next = sizeOf(view);
      setSize((previous) =>
        previous.width === next.width && previous.height === next.height ? previous : next,
      );
    };
    onResize();
    view.addEventListener('resize', onResize);
    return () => view.removeEventListener('resize', onResize);
  }, [view]);
  return size;
}
