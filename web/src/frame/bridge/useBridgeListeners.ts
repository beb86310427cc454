import { type DependencyList, useEffect } from 'react';

import { ListenerScope } from './listenerScope';

// Registers a view's listeners when it mounts (and when `deps` change) and releases them all
// when it unmounts; see ListenerScope.
export function useBridgeListeners(
  area: string,
  register: (scope: ListenerScope) => void,
  deps: DependencyList,
): void {
  useEffect(() => {
    const scope = new ListenerScope(area);
    register(scope);
    return () => scope.end();
    // The caller names what the registration depends on.
  }, [area, ...deps]);
}
