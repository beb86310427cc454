// The two back-end reads of the Ask gate, each for one signed-in account: its assistant account
// state and whether its agent may be used.
import { z } from 'zod';

import { apiFetch, authorizedFetch, type TokenSource } from '../../frame/api';
import { sessionBoundTokens } from '../../surveys/eligibility';

export const ACCOUNT_STATE_PATH = '/api/assistant/account';
export const AGENT_AVAILABILITY_PATH = '/api/assistant/agent/availability';
export const GATE_ATTEMPT_TIMEOUT_MS = 10_000;

const accountStateSchema = z.object({
  activated: z.boolean(),
  paused: z.boolean(),
  capabilities: z.array(z.string()),
  personalAssistantReady: z.boolean(),
});

export type AssistantAccountState = z.infer<typeof accountStateSchema>;

// The account a read is for; once it has changed, nothing more is sent for it.
export interface GateAccount {
  readonly uid: string;
  isCurrent(): boolean;
}

// Tokens for this account only: once it has left, nothing is sent and its refusal signs nobody
// out (the same rule as the surveys' requests).
const accountTokens = (account: GateAccount): TokenSource =>
  sessionBoundTokens({ uid: account.uid, key: account.uid, isCurrent: account.isCurrent });

async function readJson(account: GateAccount, path: string): Promise<unknown> {
  const response = await authorizedFetch(accountTokens(account), (token) =>
    apiFetch(
      path,
      { headers: { Accept: 'application/json', Authorization: `Bearer ${token}` } },
      { timeoutMs: GATE_ATTEMPT_TIMEOUT_MS },
    ),
  );
  if (!response.ok) {
    throw new Error(`${path} failed: ${response.status}`);
  }
  return response.json();
}

export async function fetchAccountState(account: GateAccount): Promise<AssistantAccountState> {
  return accountStateSchema.parse(await readJson(account, ACCOUNT_STATE_PATH));
}

// One attempt: true only for an answer whose `allowed` is exactly true.
export async function fetchAgentAllowed(account: GateAccount): Promise<boolean> {
  const answer = await readJson(account, AGENT_AVAILABILITY_PATH);
  return typeof answer === 'object' && answer !== null && (answer as { allowed?: unknown }).allowed === true;
}

export interface GateRequests {
  accountState(account: GateAccount): Promise<AssistantAccountState>;
  agentAllowed(account: GateAccount): Promise<boolean>;
}

export const backEndGateRequests: GateRequests = {
  accountState: fetchAccountState,
  agentAllowed: fetchAgentAllowed,
};
