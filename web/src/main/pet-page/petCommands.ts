// The native pet commands the pet's page calls, each answer checked before it is applied.
import type { InvokeArgs } from '../../frame/bridge';
import { type PetMutationResult, petMutationResultSchema } from '../petMutation';
import type { PetProfile } from '../petProfile';

export type Invoke = (command: string, args?: InvokeArgs) => Promise<unknown>;

async function mutation(
  invoke: Invoke,
  command: string,
  args: InvokeArgs,
): Promise<PetMutationResult> {
  return petMutationResultSchema.parse(await invoke(command, args));
}

export interface PetCommands {
  saveUserPetOverride(
    serverId: string,
    petOverride: Record<string, unknown>,
  ): Promise<PetMutationResult>;
  savePetProfile(profile: PetProfile): Promise<PetMutationResult>;
  deleteUserPetLocal(serverId: string): Promise<PetMutationResult>;
  deletePet(petId: string): Promise<PetMutationResult>;
  importPetPhotos(paths: readonly string[], serverId: string): Promise<PetMutationResult>;
  importPetVideoPath(path: string): Promise<PetMutationResult>;
  useDefaultPetVideo(): Promise<PetMutationResult>;
  openAssetPath(path: string): Promise<void>;
  // The main window's own file dialog; null when the user cancelled.
  pickFiles(request: FilePickRequest): Promise<string[] | null>;
}

export interface FilePickRequest {
  title: string;
  multiple: boolean;
  filterName: string;
  extensions: readonly string[];
}

function pickedPaths(answer: unknown): string[] | null {
  if (answer === null || answer === undefined) {
    return null;
  }
  const list = Array.isArray(answer) ? answer : [answer];
  const paths = list.filter((entry): entry is string => typeof entry === 'string' && entry !== '');
  return paths.length === 0 ? null : paths;
}

export function createPetCommands(invoke: Invoke): PetCommands {
  return {
    saveUserPetOverride: (serverId, petOverride) =>
      mutation(invoke, 'save_user_pet_override', { serverId, petOverride }),
    savePetProfile: (profile) => mutation(invoke, 'save_pet_profile', { profile: { ...profile } }),
    deleteUserPetLocal: (serverId) => mutation(invoke, 'delete_user_pet_local', { serverId }),
    deletePet: (petId) => mutation(invoke, 'delete_pet', { petId }),
    importPetPhotos: (paths, serverId) =>
      mutation(invoke, 'import_pet_photos', { paths: [...paths], serverId }),
    importPetVideoPath: (path) => mutation(invoke, 'import_pet_video_path', { path }),
    useDefaultPetVideo: () => mutation(invoke, 'use_default_pet_video', {}),
    async openAssetPath(path) {
      await invoke('open_asset_path', { path });
    },
    async pickFiles(request) {
      const answer = await invoke('plugin:dialog|open', {
        options: {
          title: request.title,
          multiple: request.multiple,
          directory: false,
          filters: [{ name: request.filterName, extensions: [...request.extensions] }],
        },
      });
      return pickedPaths(answer);
    },
  };
}
