// The wire format "canonical-v1": builders for the frames this client sends and closed
// schemas for the frames the service sends.
import { z } from 'zod';

import type { DevicePlatform } from './settings';

export const PROTOCOL = 'canonical-v1';
export const TURN_STREAM_EVENT = 'assistant.turn_stream.v1';
export const RESOURCE_EVENT = 'resource.state_changed.v1';

export type Frame = Record<string, unknown>;

export interface FrameStamp {
  id: () => string;
  now: () => number;
}

export const systemStamp: FrameStamp = { id: () => crypto.randomUUID(), now: () => Date.now() };

function stamped(stamp: FrameStamp, type: string, fields: Frame): Frame {
  return { type, id: stamp.id(), timestamp: new Date(stamp.now()).toISOString(), ...fields };
}

export interface HelloFields {
  deviceId: string;
  platform: DevicePlatform;
  appVersion: string;
  grantedRoots: string[];
}

export const clientFrames = {
  authenticate: (token: string): Frame => ({ type: 'client.authenticate', token }),
  hello: (stamp: FrameStamp, hello: HelloFields): Frame =>
    stamped(stamp, 'device.hello', {
      deviceId: hello.deviceId,
      protocol: PROTOCOL,
      platform: hello.platform,
      appVersion: hello.appVersion,
      grantedRoots: hello.grantedRoots,
      usageNotifications: true,
    }),
  heartbeat: (stamp: FrameStamp, deviceId: string): Frame =>
    stamped(stamp, 'device.heartbeat', { deviceId }),
  status: (inChat: 0 | 1): Frame => ({ type: 'client.status', inChat }),
  received: (stamp: FrameStamp, origin: { id: string; type: string; timestamp: string }): Frame =>
    stamped(stamp, 'client.received', {
      originId: origin.id,
      originType: origin.type,
      originTimestamp: origin.timestamp,
    }),
  invocationAck: (stamp: FrameStamp, invocationId: string): Frame =>
    stamped(stamp, 'invocation.ack', { invocationId }),
  // `data` carries the whole result object, so the success flag appears twice.
  invocationResult: (stamp: FrameStamp, invocationId: string, result: InvocationResult): Frame =>
    stamped(stamp, 'invocation.result', { invocationId, success: result.success, data: result }),
  test: (stamp: FrameStamp, inReplyTo: unknown): Frame =>
    stamped(stamp, 'client.test', {
      ...(typeof inReplyTo === 'string' ? { inReplyTo } : {}),
      message: 'hellofromclient',
    }),
  assistant: (stamp: FrameStamp, frame: Frame): Frame => ({
    ...frame,
    type: 'client.assistant',
    id: stamp.id(),
    timestamp: new Date(stamp.now()).toISOString(),
  }),
};

export type InvocationResult =
  | { success: true; data: unknown }
  | { success: false; error: { code: string; message: string } };

const frameId = z.string().min(1);
const envelope = { id: frameId, timestamp: z.string().min(1) };

export const AUTH_ERROR_CODES = [
  'token-expired',
  'token-revoked',
  'invalid-token',
  'auth-unavailable',
] as const;
export type AuthErrorCode = (typeof AUTH_ERROR_CODES)[number];

export function inboundFrameSchema(capabilityNames: readonly [string, ...string[]]) {
  return z.discriminatedUnion('type', [
    z.looseObject({
      type: z.literal('cloud.hello_ack'),
      ...envelope,
      inReplyTo: z.string().optional(),
      capabilities: z.array(z.string()).optional(),
      // A relay reached without TLS signs the hello with it (relayProof.ts).
      relayProof: z.string().max(1024).optional(),
    }),
    z.strictObject({ type: z.literal('cloud.heartbeat_ack'), ...envelope }),
    z.strictObject({
      type: z.literal('cloud.auth_error'),
      ...envelope,
      code: z.enum(AUTH_ERROR_CODES),
    }),
    z.strictObject({
      type: z.literal('cloud.result_ack'),
      ...envelope,
      invocationId: z.string().min(1),
    }),
    z.strictObject({ type: z.literal('cloud.usage_recovered'), ...envelope, version: z.literal(1) }),
    z.strictObject({
      type: z.literal('cloud.conversation_recovered'),
      ...envelope,
      version: z.literal(1),
    }),
    z.looseObject({ type: z.literal('cloud.devices_updated'), ...envelope }),
    z.strictObject({
      type: z.literal('invocation.request'),
      ...envelope,
      invocationId: z.string().min(1),
      capabilityId: z.enum(capabilityNames),
      args: z.record(z.string(), z.unknown()),
      timeoutMs: z.number().int().positive().default(120000),
    }),
    z.strictObject({
      type: z.literal('event.push'),
      ...envelope,
      origin_id: z.string().optional(),
      payload: z.looseObject({ event: z.string().min(1) }),
    }),
  ]);
}

export type InboundFrame = z.infer<ReturnType<typeof inboundFrameSchema>>;
export type PushFrame = Extract<InboundFrame, { type: 'event.push' }>;
export type InvocationRequest = Extract<InboundFrame, { type: 'invocation.request' }>;

// Revisions are decimal counters that may exceed a double's exact range.
const revision = z.string().regex(/^(0|[1-9][0-9]{0,19})$/);
const petId = z.strictObject({ pet_id: z.string().min(1) });

const businessArgs: Record<string, z.ZodType> = {
  assistant_conversation_update: z.strictObject({
    conversation_id: z.uuid(),
    event_id: z.uuid(),
    sequence: z.number().int().positive(),
  }),
  assistant_usage_update: z.strictObject({
    version: z.literal(1),
    revision,
    policyRevision: revision,
  }),
  pet_daily_resources_update: petId,
  pet_wellness_resources_update: petId,
  pet_home_den_update: petId,
  pet_assistant_resources_update: petId,
  pet_skill_update: z.strictObject({ pet_id: z.string().min(1), skill_id: z.string().optional() }),
  app_release_update: z.strictObject({
    platform: z.enum(['darwin', 'windows']),
    app_version: z.string().min(1),
  }),
  turn_status_update: z.strictObject({ turn_id: z.string().min(1), status: z.string().min(1) }),
};

const resourceNotification = z.strictObject({
  type: z.literal('event.push'),
  ...envelope,
  origin_id: z.string().optional(),
  capabilityId: z.string(),
  args: z.unknown(),
});

// A resource notification sent as a capability call inside a push becomes an ordinary push
// of "resource.state_changed.v1"; null when the frame is not one.
export function rewriteResourceNotification(raw: unknown): PushFrame | null {
  const read = resourceNotification.safeParse(raw);
  if (!read.success) {
    return null;
  }
  const shape = businessArgs[read.data.capabilityId];
  const args = shape?.safeParse(read.data.args);
  if (shape === undefined || !args?.success) {
    return null;
  }
  return {
    type: 'event.push',
    id: read.data.id,
    timestamp: read.data.timestamp,
    ...(read.data.origin_id === undefined ? {} : { origin_id: read.data.origin_id }),
    payload: {
      event: RESOURCE_EVENT,
      content: { business_type: read.data.capabilityId, args: args.data },
    },
  };
}

// The business type and args of a resource push, when the payload is one.
export function businessOf(payload: unknown): { type: string; args: Record<string, unknown> } | null {
  if (typeof payload !== 'object' || payload === null) {
    return null;
  }
  const { event, content } = payload as { event?: unknown; content?: unknown };
  if (event !== RESOURCE_EVENT || typeof content !== 'object' || content === null) {
    return null;
  }
  const { business_type: type, args } = content as { business_type?: unknown; args?: unknown };
  if (typeof type !== 'string' || typeof args !== 'object' || args === null) {
    return null;
  }
  return { type, args: args as Record<string, unknown> };
}
