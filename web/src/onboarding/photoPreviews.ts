// Pictures of the photos the user picked, to show in the form before anything is uploaded.
import { useEffect, useMemo } from 'react';

// One address per file, in order; each is given back when its file leaves the list or the form
// closes.
export function usePhotoPreviews(files: readonly File[]): string[] {
  const urls = useMemo(
    () => files.map((file) => (typeof URL.createObjectURL === 'function' ? URL.createObjectURL(file) : '')),
    [files],
  );
  useEffect(
    () => () => urls.forEach((url) => url !== '' && URL.revokeObjectURL(url)),
    [urls],
  );
  return urls;
}
