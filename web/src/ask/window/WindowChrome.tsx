// The panel's own chrome, since the window has none: a drag area that moves it, the expand
// toggle and the close button, and the edges that resize it through the native loop. The toggle
// follows the native expansion: read when the page loads, ended when native code ends it (a new
// presentation, a recovery after a display change).
import { type PointerEvent, useEffect, useMemo, useRef, useState } from 'react';

import { invoke, useBridgeListeners } from '../../frame/bridge';
import { useLocale } from '../../frame/i18n';
import { WindowDrag } from './windowDrag';

const EDGES = ['west', 'east', 'south', 'south-west', 'south-east'] as const;

export function ResizeEdges() {
  const begin = (direction: string) => (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) {
      return;
    }
    event.preventDefault();
    invoke('begin_ask_edge_resize', { direction }).catch((error: unknown) => {
      console.warn('[ask] could not resize the panel', error);
    });
  };
  return (
    <>
      {EDGES.map((direction) => (
        <div key={direction} className="ask-edge" data-edge={direction} aria-hidden="true" onPointerDown={begin(direction)} />
      ))}
    </>
  );
}

export default function WindowChrome({ showExpand, onClose }: { showExpand: boolean; onClose(): void }) {
  const { LL } = useLocale();
  const drag = useMemo(() => new WindowDrag((command, args) => invoke(command, args)), []);
  const [expanded, setExpanded] = useState(false);
  // Bumped by every change, so the first read cannot undo a later one.
  const changes = useRef(0);
  const follow = (next: boolean) => {
    changes.current += 1;
    setExpanded(next);
  };

  useEffect(() => {
    const before = changes.current;
    let live = true;
    invoke('get_ask_window_expanded').then(
      (answer) => {
        if (live && changes.current === before && typeof answer === 'boolean') {
          setExpanded(answer);
        }
      },
      (error: unknown) => console.warn('[ask] could not read the expansion', error),
    );
    return () => {
      live = false;
    };
  }, []);
  useBridgeListeners(
    'ask',
    (scope) => {
      scope.listen('ask://expansion-ended', (record) => {
        if (record.source === 'native') {
          follow(false);
        }
      });
    },
    [],
  );

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) {
      return;
    }
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.begin(event.screenX, event.screenY).catch((error: unknown) => {
      console.warn('[ask] could not read the panel frame', error);
    });
  };
  const toggleExpanded = () => {
    const next = !expanded;
    invoke('set_ask_window_expanded', { expanded: next }).then(
      () => follow(next),
      (error: unknown) => console.warn('[ask] could not expand the panel', error),
    );
  };

  return (
    <header className="ask-chrome">
      <div
        className="ask-drag-area"
        onPointerDown={onPointerDown}
        onPointerMove={(event) => drag.move(event.screenX, event.screenY)}
        onPointerUp={() => drag.end()}
        onPointerCancel={() => drag.end()}
      >
        <span className="ask-title">{LL.ask.title()}</span>
      </div>
      {showExpand && (
        <button
          type="button"
          className="ask-chrome-button ask-expand"
          aria-pressed={expanded}
          aria-label={expanded ? LL.ask.restore() : LL.ask.expand()}
          title={expanded ? LL.ask.restore() : LL.ask.expand()}
          onClick={toggleExpanded}
        >
          {expanded ? '⤡' : '⤢'}
        </button>
      )}
      <button type="button" className="ask-chrome-button ask-close" aria-label={LL.ask.close()} title={LL.ask.close()} onClick={onClose}>
        ×
      </button>
    </header>
  );
}
