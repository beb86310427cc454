// The feedback action: a mail to support with the account and version filled in, and a clear
// way out when no mail application answers.
import { invoke } from '../frame/bridge';

export function buildFeedbackMailLink(supportEmail: string, uid: string | null, version: string) {
  const body = [
    'Hi Corvelle team,',
    '',
    '',
    '',
    '---------------------',
    "Please don't erase the following info:",
    '',
    `1. Firebase ID: ${uid ?? '(not signed in)'}`,
    `2. Version: ${version}`,
  ].join('\n');
  return (
    `mailto:${supportEmail}?subject=${encodeURIComponent('Feedback for Corvelle')}` +
    `&body=${encodeURIComponent(body)}`
  );
}

export async function appVersionForFeedback(): Promise<string> {
  try {
    const version = await invoke<unknown>('plugin:app|version');
    if (typeof version === 'string' && version !== '') {
      return version;
    }
    throw new Error('no version');
  } catch (error) {
    console.error('Failed to read app version for feedback', error);
    return 'unknown';
  }
}

export interface FeedbackTexts {
  title: string;
  message: string;
}

export async function sendFeedback(
  supportEmail: string,
  uid: string | null,
  texts: FeedbackTexts,
): Promise<void> {
  const link = buildFeedbackMailLink(supportEmail, uid, await appVersionForFeedback());
  try {
    await invoke('open_external_url', { url: link });
  } catch (error) {
    console.error('Failed to open mail client for feedback', error);
    try {
      await invoke('plugin:dialog|message', {
        message: texts.message,
        title: texts.title,
        kind: 'error',
      });
    } catch (dialogError) {
      console.error('Failed to show feedback email guidance', dialogError);
    }
  }
}
