// The Ask page's file actions for the cards deep in the conversation (null outside the page).
import { createContext, useContext } from 'react';

import type { FileActions } from './fileActions';

export const FileActionsContext = createContext<FileActions | null>(null);

export function useFileActions(): FileActions | null {
  return useContext(FileActionsContext);
}

// The signed-in account the cards act for; null (signed out, or outside the page) disables them.
export const FileAccountContext = createContext<string | null>(null);

export function useFileAccount(): string | null {
  return useContext(FileAccountContext);
}
