// The wire records of reference validation.
import { z } from 'zod';

import { apiBaseUrl } from '../../frame/api';

export const MAX_REFERENCE_PHOTOS = 8;

// Photos are read from https storage; outside release builds the local back end stands in for
// that storage on its own plain loopback address, which the base address only is there.
function isAllowedDownloadUrl(url: string): boolean {
  if (url.startsWith('https://')) {
    return true;
  }
  try {
    const base = apiBaseUrl();
    return base.startsWith('http://') && url.startsWith(`${base}/storage/`);
  } catch {
    return false;
  }
}

export const referencePhoto = z.strictObject({
  storagePath: z
    .string()
    .min(1)
    .refine((path) => !path.split('/').includes('..'), {
      message: 'storage path must not contain parent traversal',
    }),
  downloadUrl: z.string().refine(isAllowedDownloadUrl, { message: 'downloadUrl must be https' }),
});

export type ReferencePhoto = z.infer<typeof referencePhoto>;

export const validationRequest = z.strictObject({
  photos: z.array(referencePhoto).min(1).max(MAX_REFERENCE_PHOTOS),
});

const referenceImage = z.object({
  status: z.enum(['uploaded', 'accepted', 'skipped']),
  isIdentityAnchor: z.boolean(),
  orderIndex: z.number().int(),
});

// The server pet carries more than this step reads; the rest is let through unread.
export const validationAnswer = z.object({
  pet: z.object({
    species: z.string().min(1),
    referenceImages: z.array(referenceImage),
    referenceSummary: z.string().nullish(),
    identityFeatures: z.string().nullish(),
  }),
});

export type ValidationAnswer = z.infer<typeof validationAnswer>;

// A pet's reference selection, as its override stores it.
export interface PetReferenceSelection {
  sourcePhotoSignature: string;
  acceptedPhotoPaths: string[];
  skippedPhotoPaths: string[];
  identityAnchorPath: string | null;
  poseReferencePaths: { poseNumber: number; photoPath: string | null }[];
  summary: string | null;
  identityFeatures: string | null;
}
