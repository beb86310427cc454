// Adding photos to an account pet from its page, and removing one: the pet's override is saved
// before the import (so the import builds on what the page shows), the picked files are copied
// in by the native side, and each new copy is uploaded in the background with its own state.
import { MAX_REFERENCE_PHOTOS, type UploadPetPhoto } from '../../pet-assets/reference';
import type { PetMutationResult } from '../petMutation';
import type { FilePickRequest, PetCommands } from './petCommands';

export const PHOTO_EXTENSIONS = ['jpg', 'jpeg', 'png', 'webp', 'heic', 'heif'] as const;

export type UploadState =
  { status: 'uploading' } | { status: 'done' } | { status: 'failed'; message: string };

export interface PhotoActionDeps {
  commands: PetCommands;
  apply(result: PetMutationResult): void;
  uploadPetPhoto: UploadPetPhoto;
  // Per new photo path, as its upload goes.
  onUpload(path: string, state: UploadState): void;
}

export interface PhotoPet {
  serverId: string;
  sourcePhotoPaths: readonly string[];
  override: Readonly<Record<string, unknown>>;
}

export function photosLeft(count: number): number {
  return Math.max(0, MAX_REFERENCE_PHOTOS - count);
}

function photoPathsOf(result: PetMutationResult, serverId: string): string[] {
  const override = result.userPetCache?.userPetOverrides[serverId];
  const paths = (override as { sourcePhotoPaths?: unknown } | undefined)?.sourcePhotoPaths;
  return Array.isArray(paths)
    ? paths.filter((path): path is string => typeof path === 'string')
    : [];
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Answers false when nothing was picked. The uploads go on after it settles.
export async function addPhotos(
  pet: PhotoPet,
  picker: Omit<FilePickRequest, 'multiple' | 'extensions'>,
  deps: PhotoActionDeps,
): Promise<boolean> {
  const left = photosLeft(pet.sourcePhotoPaths.length);
  if (left === 0) {
    return false;
  }
  const picked = await deps.commands.pickFiles({
    ...picker,
    multiple: true,
    extensions: PHOTO_EXTENSIONS,
  });
  if (picked === null) {
    return false;
  }
  deps.apply(await deps.commands.saveUserPetOverride(pet.serverId, { ...pet.override }));
  const imported = await deps.commands.importPetPhotos(picked.slice(0, left), pet.serverId);
  deps.apply(imported);
  const before = new Set(pet.sourcePhotoPaths);
  for (const path of photoPathsOf(imported, pet.serverId).filter(
    (candidate) => !before.has(candidate),
  )) {
    deps.onUpload(path, { status: 'uploading' });
    deps.uploadPetPhoto(pet.serverId, path).then(
      () => deps.onUpload(path, { status: 'done' }),
      (error: unknown) => deps.onUpload(path, { status: 'failed', message: messageOf(error) }),
    );
  }
  return true;
}

// The selection was made from the old photos, so it goes with the removed one.
export async function removePhoto(
  pet: PhotoPet,
  path: string,
  deps: Pick<PhotoActionDeps, 'commands' | 'apply'>,
) {
  const petOverride = {
    ...pet.override,
    sourcePhotoPaths: pet.sourcePhotoPaths.filter((candidate) => candidate !== path),
    referenceSelection: null,
  };
  deps.apply(await deps.commands.saveUserPetOverride(pet.serverId, petOverride));
}
