import { useEffect, useState } from 'react';

import { invoke, ListenerScope } from '../../frame/bridge';
import { GeometryRelease, PresentationGate } from './geometryRelease';
import type { DrawnStage } from './rendererReadiness';
import type { WindowSize } from './useWindowSize';

// Answers the native side's geometry releases for the view's lifetime, told what is drawn and
// at which window size.
export function useGeometryRelease(drawn: DrawnStage, { width, height }: WindowSize): void {
  const [gate, setGate] = useState<PresentationGate | null>(null);
  useEffect(() => {
    const created = new PresentationGate();
    const scope = new ListenerScope('pet');
    const release = new GeometryRelease({ invoke, waitPresented: created.wait });
    void release.listen(scope);
    setGate(created);
    return () => {
      scope.end();
      release.dispose();
      created.dispose();
    };
  }, []);

  useEffect(() => {
    gate?.drawn(drawn);
  }, [gate, drawn]);
  useEffect(() => {
    gate?.resized();
  }, [gate, width, height]);
}
