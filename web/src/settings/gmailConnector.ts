// Gmail through the connector service: the connection state, the connect link and the
// disconnect, each for one account that must still be the signed-in one when it answers.
import { z } from 'zod';

import { accountTokenSource, apiFetch, authorizedFetch, languageHeaders } from '../frame/api';

export const GMAIL_PATH = '/api/integrations/composio/gmail';
export const GMAIL_UNAVAILABLE = 'Composio Gmail unavailable. Check Server and Agent configuration.';
export const ACCOUNT_CHANGED = 'Account changed. Try again.';
const MAX_LINK_LENGTH = 4_096;

const connectionSchema = z.strictObject({
  connected: z.boolean(),
  issue: z
    .strictObject({
      code: z.enum([
        'scope_missing',
        'authorization_required',
        'configuration_invalid',
        'invalid_request',
      ]),
    })
    .nullable()
    .optional(),
});
const connectAnswerSchema = z.strictObject({ url: z.string() });

export type GmailConnection = z.infer<typeof connectionSchema>;

// A connect link the page may open: https on one of the connector's hosts, nothing hidden in
// its authority (no user, password, port or "@"), no white space, backslash or control
// character, at most 4,096 characters.
export function isAllowedConnectLink(link: string, hosts: readonly string[]): boolean {
  if (link.length > MAX_LINK_LENGTH || /[\s\\\u0000-\u001f\u007f]/u.test(link)) {
    return false;
  }
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return false;
  }
  const authority = link.slice(link.indexOf('//') + 2).split(/[/?#]/)[0];
  return (
    url.protocol === 'https:' &&
    hosts.includes(url.hostname.toLowerCase()) &&
    url.username === '' &&
    url.password === '' &&
    url.port === '' &&
    !authority.includes('@')
  );
}

export interface GmailAccount {
  uid: string;
  // The identity service's current user, asked before and after the request.
  currentUid(): string | null;
}

async function gmailFetch(
  account: GmailAccount,
  path: string,
  method: 'GET' | 'POST',
  signal: AbortSignal,
): Promise<unknown> {
  if (account.currentUid() !== account.uid) {
    throw new Error(ACCOUNT_CHANGED);
  }
  const response = await authorizedFetch(accountTokenSource(account.uid, signal), (token) =>
    apiFetch(path, {
      method,
      signal,
      headers: {
        ...languageHeaders(),
        Authorization: `Bearer ${token}`,
        'Content-Type': 'application/json',
      },
      body: method === 'POST' ? '{}' : undefined,
    }),
  );
  if (account.currentUid() !== account.uid) {
    throw new Error(ACCOUNT_CHANGED);
  }
  if (!response.ok) {
    throw new Error(GMAIL_UNAVAILABLE);
  }
  return response.json();
}

export async function readGmailConnection(
  account: GmailAccount,
  signal: AbortSignal,
): Promise<GmailConnection> {
  return connectionSchema.parse(await gmailFetch(account, GMAIL_PATH, 'GET', signal));
}

export async function requestGmailConnectLink(
  account: GmailAccount,
  hosts: readonly string[],
  signal: AbortSignal,
): Promise<string> {
  const { url } = connectAnswerSchema.parse(
    await gmailFetch(account, `${GMAIL_PATH}/connect`, 'POST', signal),
  );
  if (!isAllowedConnectLink(url, hosts)) {
    throw new Error('The connect link is not one of the connector service.');
  }
  return url;
}

export async function disconnectGmail(
  account: GmailAccount,
  signal: AbortSignal,
): Promise<GmailConnection> {
  return connectionSchema.parse(
    await gmailFetch(account, `${GMAIL_PATH}/disconnect`, 'POST', signal),
  );
}

// Whether the signed-in account's Gmail is connected now (false when nobody is signed in).
export async function gmailConnected(currentUid: () => string | null): Promise<boolean> {
  const uid = currentUid();
  if (uid === null) {
    return false;
  }
  const connection = await readGmailConnection({ uid, currentUid }, new AbortController().signal);
  return connection.connected;
}
