// The wire records of pet media generation.
import { z } from 'zod';

export const MAX_DESIRED_VIDEO_SLOTS = 256;

const uuid = z.string().regex(/^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/);
const hash = z.string().regex(/^[0-9a-f]{64}$/);
const experience = z.enum(['daily', 'wellness']);

export const TOGETHER_RULE =
  'resourceConfigHash and desiredVideoSlots must be supplied together; experience requires both';
export const DUPLICATE_VIDEO_SLOTS = 'desiredVideoSlots must not contain duplicates';

export const generationRequestBody = z
  .strictObject({
    slots: z.array(z.string().min(1)).optional(),
    force: z.boolean().optional(),
    retryFailed: z.boolean().optional(),
    experience: experience.optional(),
    resourceConfigHash: hash.optional(),
    desiredVideoSlots: z.array(z.string().min(1).max(160)).max(MAX_DESIRED_VIDEO_SLOTS).optional(),
  })
  .superRefine((body, context) => {
    const hashGiven = body.resourceConfigHash !== undefined;
    if (hashGiven !== (body.desiredVideoSlots !== undefined) || (body.experience !== undefined && !hashGiven)) {
      context.addIssue({ code: 'custom', message: TOGETHER_RULE });
    }
    if (body.desiredVideoSlots !== undefined && new Set(body.desiredVideoSlots).size !== body.desiredVideoSlots.length) {
      context.addIssue({ code: 'custom', message: DUPLICATE_VIDEO_SLOTS });
    }
  });

export type GenerationRequestBody = z.infer<typeof generationRequestBody>;

export const JOB_KINDS = ['pose_image', 'transition_video', 'home_den_image'] as const;
export type JobKind = (typeof JOB_KINDS)[number];

export const job = z.object({
  id: uuid,
  petId: uuid,
  kind: z.enum(JOB_KINDS),
  slot: z.string(),
  status: z.enum(['queued', 'running', 'succeeded', 'failed', 'cancelled']),
  attempts: z.number().int().min(0),
  resultPoseId: uuid.nullish(),
  resultVideoId: uuid.nullish(),
  resultHomeImageId: uuid.nullish(),
  errorMessage: z.string().nullish(),
  // Only these keys are read; the provider's own keys pass unread.
  providerConfig: z
    .looseObject({
      resourceConfigHash: z.string().nullish(),
      resourceConfigExperience: experience.nullish(),
      desiredVideoSlots: z.array(z.string()).nullish(),
    })
    .nullish(),
  createdAt: z.string(),
  updatedAt: z.string(),
});

export type Job = z.infer<typeof job>;
export type JobStatus = Job['status'];

const version = z.number().int().min(1);

export const generatedPose = z.object({
  id: uuid,
  petId: uuid,
  slot: z.string(),
  poseNumber: z.number().int().min(1),
  resultUrl: z.string(),
  storagePath: z.string(),
  transparentResultUrl: z.string().nullish(),
  transparentStoragePath: z.string().nullish(),
  version,
  generatedAt: z.string(),
});

export const generatedVideo = z.object({
  id: uuid,
  petId: uuid,
  slot: z.string(),
  resultUrl: z.string(),
  storagePath: z.string(),
  startPoseNumber: z.number().int().min(0),
  endPoseNumber: z.number().int().min(0),
  version,
  generatedAt: z.string(),
});

export const generatedHomeImage = z.object({
  id: uuid,
  petId: uuid,
  slot: z.string(),
  resultUrl: z.string(),
  storagePath: z.string(),
  version,
  generatedAt: z.string(),
});

export type GeneratedPose = z.infer<typeof generatedPose>;
export type GeneratedVideo = z.infer<typeof generatedVideo>;

export const generationAnswer = z.object({ jobs: z.array(job) });

export const generationState = z.object({
  jobs: z.array(job),
  generatedPoses: z.array(generatedPose),
  generatedVideos: z.array(generatedVideo),
  generatedHomeImages: z.array(generatedHomeImage),
});

export type GenerationState = z.infer<typeof generationState>;
