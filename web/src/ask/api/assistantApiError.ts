// The assistant API's error: the operation's label and status, with the codes the Ask window
// treats as gates rather than failures (region, daily limit, usage).
import { ApiRequestError } from '../../frame/api/errors';
import { usageStateSchema, type UsageState } from './records';

export type AssistantApiErrorCode =
  | 'ASK_REGION_UNAVAILABLE'
  | 'ASK_DAILY_LIMIT_EXCEEDED'
  | 'AGENT_WEEKLY_LIMIT_EXCEEDED'
  | 'AGENT_METERING_UNAVAILABLE';

export class AssistantApiError extends ApiRequestError {
  readonly code: AssistantApiErrorCode | null;
  readonly dailyLimit: number | null;
  readonly usage: UsageState | null;

  constructor(
    label: string,
    status: number,
    fields: { code?: AssistantApiErrorCode | null; dailyLimit?: number | null; usage?: UsageState | null } = {},
  ) {
    super(status, `${label}: ${status}`);
    this.name = 'AssistantApiError';
    this.code = fields.code ?? null;
    this.dailyLimit = fields.dailyLimit ?? null;
    this.usage = fields.usage ?? null;
  }
}

async function bodyOf(response: Response): Promise<Record<string, unknown>> {
  try {
    const body: unknown = JSON.parse(await response.clone().text());
    return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function positiveInteger(text: string | null): number | null {
  return text !== null && /^[1-9][0-9]{0,8}$/.test(text.trim()) ? Number(text.trim()) : null;
}

// The error of a non-2xx answer.
export async function assistantApiErrorOf(response: Response, label: string): Promise<AssistantApiError> {
  const { status } = response;
  const body = await bodyOf(response);
  const error = body.error;
  if (status === 403 && error === 'ASK_REGION_UNAVAILABLE') {
    return new AssistantApiError(label, status, { code: error });
  }
  if (status === 429 && error === 'ASK_DAILY_LIMIT_EXCEEDED') {
    return new AssistantApiError(label, status, {
      code: error,
      dailyLimit: positiveInteger(response.headers.get('X-Ask-Daily-Limit')),
    });
  }
  if (
    (status === 429 || status === 503) &&
    (error === 'AGENT_WEEKLY_LIMIT_EXCEEDED' || error === 'AGENT_METERING_UNAVAILABLE')
  ) {
    const usage = usageStateSchema.safeParse(body.usage);
    return new AssistantApiError(label, status, { code: error, usage: usage.success ? usage.data : null });
  }
  return new AssistantApiError(label, status);
}
