// Opens a link outside the application: the system's opener, else a new browser window that
// cannot reach back into this page.
import { invoke } from './invoke';

export async function openExternalLink(url: string): Promise<void> {
  try {
    await invoke('plugin:opener|open_url', { url, with: null });
  } catch (error) {
    console.error('[shell] failed to open link', error);
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}
