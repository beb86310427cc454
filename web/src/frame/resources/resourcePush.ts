import { z } from 'zod';

// The resource change pushes the device socket hands to the hub.
const petArgs = z.strictObject({ pet_id: z.string().min(1) });

const resourcePush = z.strictObject({
  event: z.literal('resource.state_changed.v1'),
  content: z.discriminatedUnion('business_type', [
    z.strictObject({
      business_type: z.enum([
        'pet_daily_resources_update',
        'pet_wellness_resources_update',
        'pet_home_den_update',
        'pet_assistant_resources_update',
      ]),
      args: petArgs,
    }),
    z.strictObject({
      business_type: z.literal('pet_skill_update'),
      args: z.strictObject({ pet_id: z.string().min(1), skill_id: z.string().optional() }),
    }),
    z.strictObject({
      business_type: z.literal('app_release_update'),
      args: z.strictObject({
        platform: z.enum(['darwin', 'windows', 'linux']),
        app_version: z.string(),
      }),
    }),
    // Other features of the interface read these; the hub only counts them as seen.
    z.strictObject({
      business_type: z.enum([
        'assistant_conversation_update',
        'assistant_usage_update',
        'turn_status_update',
      ]),
      args: z.record(z.string(), z.unknown()),
    }),
  ]),
});

export type ResourcePush = z.infer<typeof resourcePush>;

export function readResourcePush(payload: unknown): ResourcePush | null {
  const result = resourcePush.safeParse(payload);
  return result.success ? result.data : null;
}
