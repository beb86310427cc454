// The body's `data-app-route`: which of the three App surfaces the page shows, for the page's
// styles. Set while the surface is mounted.
import { useEffect } from 'react';

export type AppRoute = 'settings' | 'pet' | 'screensaver';

export function useAppRoute(route: AppRoute): void {
  useEffect(() => {
    document.body.dataset.appRoute = route;
    return () => {
      if (document.body.dataset.appRoute === route) {
        delete document.body.dataset.appRoute;
      }
    };
  }, [route]);
}
