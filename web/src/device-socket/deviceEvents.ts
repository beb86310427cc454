// Subscriptions to pushed events, by event name or for every push. The payloads of the events
// below are checked before any subscriber sees them.
import { z } from 'zod';

import type { PushFrame } from './frames';

const chatMessage = z.looseObject({
  threadId: z.string(),
  data: z.looseObject({
    messageProtocolVersion: z.literal('canonical-v1'),
    conversationId: z.string(),
    messageId: z.string(),
    message: z.unknown(),
    needPull: z.boolean().default(false),
    originMessageId: z.string().optional(),
  }),
});

export const PUSH_PAYLOAD_SCHEMAS: Readonly<Record<string, z.ZodType>> = {
  'chat.message_ready.v2': chatMessage,
  'chat.message_updated.v2': chatMessage,
  'notification.deliver': z.looseObject({
    threadId: z.string().optional(),
    data: z.looseObject({
      notificationId: z.string(),
      type: z.string(),
      title: z.string(),
      body: z.string(),
      extraData: z
        .looseObject({
          channel: z.enum(['app', 'system']).optional(),
          source: z.string().optional(),
          messageId: z.string().optional(),
          threadId: z.string().optional(),
          fileStoragePath: z.string().optional(),
          filename: z.string().optional(),
          mimeType: z.string().optional(),
        })
        .optional(),
    }),
  }),
  'task.step.completed': z.looseObject({
    taskId: z.string(),
    data: z.looseObject({ stepIndex: z.number().int(), stepName: z.string() }),
  }),
  'profile.changed.v1': z.looseObject({
    data: z.looseObject({
      profileKind: z.enum(['user', 'pet']),
      changedFields: z.array(z.string()),
      changedAt: z.string(),
    }),
  }),
  'reminder.due.v1': z.looseObject({
    data: z.looseObject({ reminderId: z.string(), dueAt: z.string(), content: z.string().optional() }),
  }),
};

export type PushHandler = (payload: Record<string, unknown>, frame: PushFrame) => void;

export class DeviceEvents {
  private readonly byEvent = new Map<string, Set<PushHandler>>();
  private readonly all = new Set<PushHandler>();

  // `event` null: every push. Returns the unsubscribe function.
  subscribe(event: string | null, handler: PushHandler): () => void {
    let set = this.all;
    if (event !== null) {
      set = this.byEvent.get(event) ?? new Set();
      this.byEvent.set(event, set);
    }
    set.add(handler);
    return () => set.delete(handler);
  }

  deliver(frame: PushFrame): void {
    const { event } = frame.payload;
    let payload: Record<string, unknown> = frame.payload;
    const schema = PUSH_PAYLOAD_SCHEMAS[event];
    if (schema !== undefined) {
      const read = schema.safeParse(frame.payload);
      if (!read.success) {
        console.warn(`[device-socket] ${event} payload rejected`);
        return;
      }
      payload = read.data as Record<string, unknown>;
    }
    for (const handler of [...(this.byEvent.get(event) ?? []), ...this.all]) {
      try {
        handler(payload, frame);
      } catch (error) {
        console.error('[device-socket] event handler threw', error);
      }
    }
  }

  clear(): void {
    this.byEvent.clear();
    this.all.clear();
  }
}

export const deviceEvents = new DeviceEvents();
