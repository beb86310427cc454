// Closed schemas of a turn's previews (versions 1 to 3) and tool snapshots, with the size rules
// counted the way the back end counts them: UTF-8 bytes, and bytes once written as JSON.
import { z } from 'zod';

import {
  MAX_PREVIEW_JSON_BYTES,
  MAX_PREVIEW_SEGMENTS,
  MAX_PREVIEW_TEXT,
  MAX_PREVIEW_TOOLS,
} from './limits';

const encoder = new TextEncoder();
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

export const utf8Bytes = (text: string): number => encoder.encode(text).length;

// Why a preview text breaks the size rules, or null when it keeps them.
export function previewTextProblem(text: string): string | null {
  if (LONE_SURROGATE.test(text)) {
    return 'unpaired surrogate';
  }
  if (text.length > MAX_PREVIEW_TEXT || utf8Bytes(text) > MAX_PREVIEW_TEXT) {
    return 'text too long';
  }
  if (utf8Bytes(JSON.stringify(text)) > MAX_PREVIEW_JSON_BYTES) {
    return 'text too long as JSON';
  }
  return null;
}

const uuid = z.uuid();
const positive = z.number().int().positive();
const sequence = z.number().int().positive().max(Number.MAX_SAFE_INTEGER);

export const TOOL_NAMES = [
  'search', 'fetch', 'read', 'write', 'edit', 'skill', 'memory', 'agent', 'artifact', 'connector',
  'scheduled_task', 'tool',
] as const;
export const TOOL_STATUSES = [
  'preparing', 'running', 'succeeded', 'partial', 'failed', 'cancelled', 'outcome_unknown',
] as const;

function strictlyRising(ids: readonly number[]): boolean {
  return ids.every((id, index) => index === 0 || id > ids[index - 1]);
}

export const toolsSchema = z
  .strictObject({
    generation: uuid,
    sequence,
    tools: z
      .array(
        z.strictObject({ id: positive, name: z.enum(TOOL_NAMES), status: z.enum(TOOL_STATUSES) }),
      )
      .max(MAX_PREVIEW_TOOLS),
  })
  .refine((value) => strictlyRising(value.tools.map((tool) => tool.id)), 'tool ids must rise');

const text = z.string().superRefine((value, context) => {
  const problem = previewTextProblem(value);
  if (problem !== null) {
    context.addIssue({ code: 'custom', message: problem });
  }
});

const segment = z.strictObject({ id: positive, kind: z.enum(['progress', 'answer']), text: z.string() });
type Segment = z.infer<typeof segment>;

function segmentsProblem(segments: readonly Segment[], snapshotText: string): string | null {
  if (!strictlyRising(segments.map((item) => item.id))) {
    return 'segment ids must rise';
  }
  if (segments.slice(0, -1).some((item) => item.kind !== 'progress')) {
    return 'only the last segment may be an answer';
  }
  const last = segments.at(-1);
  if (last !== undefined && last.text !== snapshotText) {
    return "the last segment must carry the snapshot's text";
  }
  return previewTextProblem(segments.map((item) => item.text).join(''));
}

const v1Snapshot = z.strictObject({ generation: uuid, sequence, text });
const v2Fields = { generation: uuid, sequence, text, segments: z.array(segment).max(MAX_PREVIEW_SEGMENTS) };
const withSegmentRules = <T extends { segments: Segment[]; text: string }>(schema: z.ZodType<T>) =>
  schema.superRefine((value, context) => {
    const problem = segmentsProblem(value.segments, value.text);
    if (problem !== null) {
      context.addIssue({ code: 'custom', message: problem });
    }
  });
const v2Snapshot = withSegmentRules(z.strictObject(v2Fields));
const v3Snapshot = withSegmentRules(z.strictObject({ ...v2Fields, tools: toolsSchema.nullable() }));

const previewFields = {
  runId: uuid,
  state: z.enum(['live', 'frozen', 'reconciling', 'unavailable']),
};

export const previewSchema = z.discriminatedUnion('version', [
  z.strictObject({ version: z.literal(1), ...previewFields, snapshot: v1Snapshot.nullable() }),
  z.strictObject({ version: z.literal(2), ...previewFields, snapshot: v2Snapshot.nullable() }),
  z.strictObject({ version: z.literal(3), ...previewFields, snapshot: v3Snapshot.nullable() }),
]);
export type TurnPreview = z.infer<typeof previewSchema>;

export const toolSnapshotSchema = z.strictObject({ runId: uuid, snapshot: toolsSchema.nullable() });
