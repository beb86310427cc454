// The Ask page's file actions for the cards deep in the conversation (null outside the page).
import { createContext, useContext } from 'react';

import type { FileActions } from './fileActions';

export const FileActionsContext = createContext<FileActions | null>(null);

export function useFileActions(): FileActions | null {
  return useContext(FileActionsContext);
}
