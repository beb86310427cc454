// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge, invoke } from '../../frame/bridge';
import { EMPTY_GENERATION_VIEW } from '../../pet-assets/generation';
import { mutation } from '../testing/shellServices';
import type { PetProfile } from '../petProfile';
import type { GenerationController } from './generationController';
import { createPetCommands } from './petCommands';
import PetPage from './PetPage';
import type { PetPageModel } from './petPageModel';
import type { PetPageServices } from './petPageServices';

const UID = 'u1';
const SERVER_ID = 's1';
const photo = (n: number) => `/data/pets/${SERVER_ID}/source-photos/source-photo-${n}.png`;

function profile(fields: Partial<PetProfile> = {}): PetProfile {
  return {
    id: SERVER_ID,
    serverId: SERVER_ID,
    source: 'user',
    name: 'Mochi',
    age: '3',
    sex: 'girl',
    breed: '',
    species: 'cat',
    sourcePhotoPaths: [photo(1), photo(2)],
    generatedImagePaths: [],
    generatedVideoPaths: [],
    temperament: 'balanced',
    ageGroup: 'adult',
    mealTimes: ['08:30', '18:30'],
    sleepWindow: ['23:30', '07:00'],
    playPreference: 0.5,
    attentionSeeking: 0.45,
    ...fields,
  };
}

function accountModel(
  fields: Partial<PetProfile> = {},
  override: Record<string, unknown> = {},
): PetPageModel {
  return {
    pet: profile(fields),
    serverId: SERVER_ID,
    cached: { serverId: SERVER_ID, name: 'Mochi' },
    override: { temperament: 'balanced', sourcePhotoPaths: [photo(1), photo(2)], ...override },
    hasReferenceSelection: 'referenceSelection' in override,
    generationStatus: null,
  };
}

const localModel = (): PetPageModel => ({
  pet: profile({ id: 'local-1', serverId: undefined, sourcePhotoPaths: [] }),
  serverId: null,
  cached: null,
  override: {},
  hasReferenceSelection: false,
  generationStatus: null,
});

function fakeGeneration(): GenerationController & {
  views: Map<string, typeof EMPTY_GENERATION_VIEW>;
} {
  const views = new Map<string, typeof EMPTY_GENERATION_VIEW>();
  const listeners = new Set<() => void>();
  return {
    views,
    view: (id) => views.get(id) ?? EMPTY_GENERATION_VIEW,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    generate: vi.fn(async () => {}),
    regenerate: vi.fn(async () => ({ status: 'done' as const })),
    autoStart: vi.fn(),
    setReferenceError: vi.fn((id: string, referenceError: string | null) => {
      views.set(id, { ...(views.get(id) ?? EMPTY_GENERATION_VIEW), referenceError });
      listeners.forEach((listener) => listener());
    }),
    cancel: vi.fn(),
    stop: vi.fn(),
  };
}

let bridge: FakeBridge;
let applied: unknown[];

function servicesFor(overrides: Partial<PetPageServices> = {}) {
  const services: PetPageServices = {
    commands: createPetCommands((command, args) => invoke<unknown>(command, args)),
    apply: (result) => applied.push(result),
    uploadPetPhoto: vi.fn(async (petId: string, path: string) => ({
      storagePath: `pets/${UID}/${petId}/${path.split('/').pop()}`,
      downloadUrl: 'https://storage.test/photo',
    })),
    validateReferences: vi.fn(async () => ({ status: 'not-eligible' as const })),
    generation: fakeGeneration(),
    renameAccountPet: vi.fn(async () => {}),
    deleteAccountPet: vi.fn(async () => {}),
    makeActive: vi.fn(async () => {}),
    ...overrides,
  };
  return services;
}

function mountPage(
  model: PetPageModel,
  services: PetPageServices,
  extra: {
    active?: boolean;
    onDeleted?: () => void;
    onConfirmationChange?: (open: boolean) => void;
  } = {},
) {
  return render(
    <PetPage
      model={model}
      active={extra.active ?? true}
      assets={[]}
      services={services}
      onBack={() => {}}
      onDeleted={extra.onDeleted ?? (() => {})}
      onConfirmationChange={extra.onConfirmationChange}
    />,
  );
}

const settle = () => act(() => bridge.settle());

describe("the pet's page", () => {
  beforeEach(() => {
    bridge = createFakeBridge();
    applied = [];
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  describe('the profile form', () => {
    it('saves an account pet: the name on the account, the care fields in its override', async () => {
      const services = servicesFor();
      // The native side stores its normalised override: blank meal times become the defaults.
      bridge.handle('save_user_pet_override', ({ petOverride }) =>
        mutation(
          UID,
          {},
          {
            userPets: [],
            userPetOverrides: { [SERVER_ID]: { ...petOverride, mealTimes: ['08:30', '18:30'] } },
          },
        ),
      );
      const view = mountPage(accountModel(), services);
      fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), {
        target: { value: '  Sora ' },
      });
      fireEvent.click(screen.getByRole('radio', { name: 'Lively' }));
      fireEvent.change(screen.getByLabelText('First meal'), { target: { value: '' } });
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await settle();

      expect(services.renameAccountPet).toHaveBeenCalledWith(SERVER_ID, 'Sora');
      const [{ serverId, petOverride }] = bridge.callsTo('save_user_pet_override');
      expect(serverId).toBe(SERVER_ID);
      expect(petOverride).toMatchObject({
        temperament: 'active',
        sex: 'girl',
        mealTimes: ['18:30'],
        sleepWindow: ['23:30', '07:00'],
        // What the override held before stays.
        sourcePhotoPaths: [photo(1), photo(2)],
      });
      expect(applied).toHaveLength(1);
      expect(
        within(screen.getByRole('form', { name: 'Basic info' })).getByRole('status').textContent,
      ).toBe('Saved');

      // The page is given the stored pet; the form starts again from it.
      view.rerender(
        <PetPage
          model={accountModel({
            name: 'Sora',
            temperament: 'active',
            mealTimes: ['08:30', '18:30'],
          })}
          active
          assets={[]}
          services={services}
          onBack={() => {}}
          onDeleted={() => {}}
        />,
      );
      expect((screen.getByLabelText('First meal') as HTMLInputElement).value).toBe('08:30');
    });

    it('saves a pet of this computer whole through save_pet_profile, and shows a refusal', async () => {
      const services = servicesFor();
      bridge.fail('save_pet_profile', 'settings are read-only');
      mountPage(localModel(), services);
      fireEvent.click(screen.getByRole('radio', { name: 'Senior' }));
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
      await settle();

      const [{ profile: sent }] = bridge.callsTo('save_pet_profile');
      expect(sent).toMatchObject({ id: 'local-1', name: 'Mochi', ageGroup: 'senior' });
      expect(services.renameAccountPet).not.toHaveBeenCalled();
      expect(screen.getByRole('alert').textContent).toBe("Couldn't save: settings are read-only");
    });

    it('keeps an invalid name from being saved', () => {
      mountPage(accountModel(), servicesFor());
      fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), {
        target: { value: 'A name far too long to be one' },
      });
      expect(screen.getByText('Pet names must be 1-20 characters only')).toBeTruthy();
      expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(
        true,
      );
    });
  });

  describe('photos', () => {
    const photos = () => screen.getByRole('region', { name: 'Photos' });

    it('saves the override first, imports only what fits, then uploads each new photo', async () => {
      const services = servicesFor();
      const uploadPetPhoto = services.uploadPetPhoto as ReturnType<typeof vi.fn>;
      const six = [1, 2, 3, 4, 5, 6].map(photo);
      bridge.handle('plugin:dialog|open', () => [
        '/home/me/a.png',
        '/home/me/b.png',
        '/home/me/c.png',
      ]);
      bridge.handle('save_user_pet_override', () => mutation(UID, {}, {}));
      bridge.handle('import_pet_photos', () =>
        mutation(
          UID,
          {},
          { userPetOverrides: { [SERVER_ID]: { sourcePhotoPaths: [...six, photo(7), photo(8)] } } },
        ),
      );
      mountPage(accountModel({ sourcePhotoPaths: six }, { sourcePhotoPaths: six }), services);
      fireEvent.click(within(photos()).getByRole('button', { name: 'Add photos' }));
      await settle();

      expect(bridge.calls.map((call) => call.name)).toEqual([
        'plugin:dialog|open',
        'save_user_pet_override',
        'import_pet_photos',
      ]);
      expect(bridge.callsTo('plugin:dialog|open')[0].options).toMatchObject({
        multiple: true,
        filters: [{ extensions: ['jpg', 'jpeg', 'png', 'webp', 'heic', 'heif'] }],
      });
      expect(bridge.callsTo('save_user_pet_override')[0].petOverride).toEqual({
        temperament: 'balanced',
        sourcePhotoPaths: six,
      });
      // Two places were left of the eight: the third file is not imported.
      expect(bridge.callsTo('import_pet_photos')).toEqual([
        { paths: ['/home/me/a.png', '/home/me/b.png'], serverId: SERVER_ID },
      ]);
      expect(uploadPetPhoto.mock.calls).toEqual([
        [SERVER_ID, photo(7)],
        [SERVER_ID, photo(8)],
      ]);
      expect(applied).toHaveLength(2);
    });

    it('shows each upload as it goes: one done, one refused', async () => {
      let refuse: (error: Error) => void = () => {};
      const uploadPetPhoto = vi.fn((petId: string, path: string) =>
        path.endsWith('-4.png')
          ? new Promise<never>((_, reject) => {
              refuse = reject;
            })
          : Promise.resolve({
              storagePath: `pets/${UID}/${petId}/x.png`,
              downloadUrl: 'https://storage.test/x',
            }),
      );
      const services = servicesFor({ uploadPetPhoto });
      const before = [photo(1), photo(2)];
      const after = [photo(1), photo(2), photo(3), photo(4)];
      bridge.handle('plugin:dialog|open', () => ['/home/me/a.png', '/home/me/b.png']);
      bridge.handle('save_user_pet_override', () => mutation(UID, {}, {}));
      bridge.handle('import_pet_photos', () =>
        mutation(UID, {}, { userPetOverrides: { [SERVER_ID]: { sourcePhotoPaths: after } } }),
      );
      const view = mountPage(accountModel({ sourcePhotoPaths: before }), services);
      fireEvent.click(within(photos()).getByRole('button', { name: 'Add photos' }));
      await settle();
      view.rerender(
        <PetPage
          model={accountModel({ sourcePhotoPaths: after })}
          active
          assets={[]}
          services={services}
          onBack={() => {}}
          onDeleted={() => {}}
        />,
      );
      await act(async () => refuse(new Error('Pet photo exceeds the 8MB size limit.')));

      const states = within(photos())
        .getAllByRole('listitem')
        .map((item) => item.querySelector('.pet-photos__upload')?.textContent ?? null);
      expect(states).toEqual([
        null,
        null,
        'Uploaded',
        'Upload failed: Pet photo exceeds the 8MB size limit.',
      ]);
    });

    it('at eight photos offers no more and says why; a removal drops the selection with the photo', async () => {
      const eight = [1, 2, 3, 4, 5, 6, 7, 8].map(photo);
      bridge.handle('save_user_pet_override', () => mutation(UID, {}, {}));
      mountPage(
        accountModel(
          { sourcePhotoPaths: eight },
          { sourcePhotoPaths: eight, referenceSelection: { acceptedPhotoPaths: eight } },
        ),
        servicesFor(),
      );
      expect(
        (within(photos()).getByRole('button', { name: 'Add photos' }) as HTMLButtonElement)
          .disabled,
      ).toBe(true);
      expect(
        within(photos()).getByText(
          "You can upload up to 8 photos. We'll use the clearest ones automatically.",
        ),
      ).toBeTruthy();
      expect(within(photos()).getByText('8 of 8')).toBeTruthy();

      fireEvent.click(within(photos()).getByRole('button', { name: 'Remove photo 3' }));
      await settle();
      const [{ petOverride }] = bridge.callsTo('save_user_pet_override');
      expect(petOverride.sourcePhotoPaths).toEqual(eight.filter((path) => path !== photo(3)));
      expect(petOverride.referenceSelection).toBeNull();
      expect(bridge.callsTo('plugin:dialog|open')).toEqual([]);
    });

    it('shows a refused import and uploads nothing', async () => {
      const services = servicesFor();
      bridge.handle('plugin:dialog|open', () => ['/home/me/a.png']);
      bridge.handle('save_user_pet_override', () => mutation(UID, {}, {}));
      bridge.fail('import_pet_photos', 'You can upload at most 8 pet photos.');
      mountPage(accountModel(), services);
      fireEvent.click(within(photos()).getByRole('button', { name: 'Add photos' }));
      await settle();
      expect(within(photos()).getByRole('alert').textContent).toBe(
        "Couldn't add the photos: You can upload at most 8 pet photos.",
      );
      expect(services.uploadPetPhoto).not.toHaveBeenCalled();
    });
  });

  describe('the references and generation steps', () => {
    it('shows a failed validation with its step label and checks again on request', async () => {
      const validateReferences = vi
        .fn()
        .mockResolvedValueOnce({
          status: 'failed',
          referenceError: '[upload-photo-2/2] Failed to load local file (404).',
        })
        .mockResolvedValueOnce({ status: 'validated', selection: {} });
      const services = servicesFor({ validateReferences });
      mountPage(accountModel(), services);
      const step = screen.getByRole('region', { name: 'Check the photos' });
      fireEvent.click(within(step).getByRole('button', { name: 'Check photos' }));
      await settle();

      expect(validateReferences).toHaveBeenCalledWith({
        id: SERVER_ID,
        source: 'user',
        sourcePhotoPaths: [photo(1), photo(2)],
        override: { temperament: 'balanced', sourcePhotoPaths: [photo(1), photo(2)] },
      });
      expect(within(step).getByRole('alert').textContent).toBe(
        '[upload-photo-2/2] Failed to load local file (404).',
      );
      fireEvent.click(within(step).getByRole('button', { name: 'Check again' }));
      await settle();
      expect(within(step).queryByRole('alert')).toBeNull();
    });

    it('starts a stage the pet needs by itself, and offers a failed generation again', async () => {
      const generation = fakeGeneration();
      generation.views.set(SERVER_ID, {
        ...EMPTY_GENERATION_VIEW,
        imageError: '01-curled: provider refused',
        summary: {
          poses: { queued: 0, running: 0, succeeded: 3, failed: 1 },
          videos: { queued: 0, running: 0, succeeded: 0, failed: 0 },
          updatedAtMs: 1,
        },
      });
      mountPage(accountModel({}, { referenceSelection: {} }), servicesFor({ generation }));
      expect(generation.autoStart).toHaveBeenCalledWith(SERVER_ID);

      const step = screen.getByRole('region', { name: 'Poses and videos' });
      const poses = step.querySelector('[data-stage="poses"]') as HTMLElement;
      expect(within(poses).getByRole('alert').textContent).toBe('01-curled: provider refused');
      expect(poses.textContent).toContain('1 failed');
      fireEvent.click(within(step).getByRole('button', { name: 'Try again' }));
      expect(generation.generate).toHaveBeenCalledWith(SERVER_ID);
    });

    it('counts the configured media the pet already has', () => {
      const asset = (kind: 'pose_image' | 'transition_video', slot: string) =>
        ({
          assetId: `${kind === 'pose_image' ? 'pose' : 'video'}:${slot}`,
          kind,
          slot,
          required: true,
        }) as never;
      render(
        <PetPage
          model={accountModel(
            {
              generatedImagePaths: ['/p/01-curled.png', '/p/99-extra.png'],
              generatedVideoPaths: [],
            },
            { referenceSelection: {} },
          )}
          active
          assets={[
            asset('pose_image', '01-curled'),
            asset('pose_image', '02-sit'),
            asset('transition_video', '05-idle'),
          ]}
          services={servicesFor()}
          onBack={() => {}}
          onDeleted={() => {}}
        />,
      );
      const counts = [...document.querySelectorAll('.pet-step__count')].map(
        (count) => count.textContent,
      );
      expect(counts).toEqual(['1 of 2 ready', '0 of 1 ready']);
    });
  });

  describe('generated media', () => {
    const model = () =>
      accountModel({
        generatedImagePaths: [
          '/data/pets/s1/poses/01-curled.png',
          '/data/pets/s1/poses/03-sit.png',
        ],
        generatedVideoPaths: ['/data/pets/s1/videos/05-idle-sphinx-blink.webm'],
      });

    it('opens a thumbnail or a video with its cached path; a refusal is logged and shown', async () => {
      const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
      bridge.handle('open_asset_path', ({ path }) => {
        if (path.endsWith('.webm')) {
          throw 'You can only preview pet assets generated or imported by the app.';
        }
        return null;
      });
      mountPage(model(), servicesFor());
      expect(
        screen
          .getAllByRole('listitem')
          .filter((item) => item.classList.contains('pet-media__image')),
      ).toHaveLength(2);
      fireEvent.click(screen.getByRole('button', { name: 'Open pose 3' }));
      fireEvent.click(screen.getByRole('button', { name: 'Open video 5' }));
      await settle();

      expect(bridge.callsTo('open_asset_path')).toEqual([
        { path: '/data/pets/s1/poses/03-sit.png' },
        { path: '/data/pets/s1/videos/05-idle-sphinx-blink.webm' },
      ]);
      expect(logged).toHaveBeenCalledWith(
        '[pets] failed to open asset preview',
        'You can only preview pet assets generated or imported by the app.',
      );
      expect(screen.getByRole('alert').textContent).toBe(
        "Couldn't open it: You can only preview pet assets generated or imported by the app.",
      );
    });

    it('regenerates one pose only after the confirmation', async () => {
      const services = servicesFor();
      const confirmation = vi.fn();
      mountPage(model(), services, { onConfirmationChange: confirmation });
      fireEvent.click(screen.getByRole('button', { name: 'Regenerate pose 3' }));
      // The window holds its survey invitations back while the question is open.
      expect(confirmation).toHaveBeenLastCalledWith(true);
      const dialog = screen.getByRole('dialog', { name: 'Regenerate pose 3?' });
      fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
      expect(services.generation.regenerate).not.toHaveBeenCalled();

      fireEvent.click(screen.getByRole('button', { name: 'Regenerate pose 3' }));
      fireEvent.click(
        within(screen.getByRole('dialog')).getByRole('button', { name: 'Regenerate' }),
      );
      expect(services.generation.regenerate).toHaveBeenCalledWith(SERVER_ID, 'poses', 3);
      expect(confirmation).toHaveBeenLastCalledWith(false);
    });
  });

  describe('the desktop video', () => {
    const video = () => screen.getByRole('region', { name: 'Desktop video' });

    it.each([
      [
        'imports a picked video',
        'Use my own video',
        undefined,
        ['plugin:dialog|open', 'import_pet_video_path'],
      ],
      [
        'goes back to the default',
        'Use the default video',
        '/data/pets/s1/current-pet.mp4',
        ['use_default_pet_video'],
      ],
    ])('%s', async (_, button, petVideoPath, commands) => {
      bridge.handle('plugin:dialog|open', () => '/home/me/walk.mp4');
      bridge.handle('import_pet_video_path', () => mutation(UID, {}, {}));
      bridge.handle('use_default_pet_video', () => mutation(UID, {}, {}));
      mountPage(accountModel({ petVideoPath }), servicesFor());
      fireEvent.click(within(video()).getByRole('button', { name: button }));
      await settle();
      expect(bridge.calls.map((call) => call.name)).toEqual(commands);
      if (commands.includes('import_pet_video_path')) {
        // Only the types the native import takes are offered.
        expect(bridge.callsTo('plugin:dialog|open')[0].options).toMatchObject({
          multiple: false,
          filters: [{ extensions: ['mp4', 'mov', 'webm'] }],
        });
        expect(bridge.callsTo('import_pet_video_path')).toEqual([{ path: '/home/me/walk.mp4' }]);
      }
      expect(applied).toHaveLength(1);
    });

    it('does nothing when the dialog is cancelled, and shows a refused import', async () => {
      bridge.handle('plugin:dialog|open', () => null);
      mountPage(accountModel(), servicesFor());
      fireEvent.click(within(video()).getByRole('button', { name: 'Use my own video' }));
      await settle();
      expect(bridge.callsTo('import_pet_video_path')).toEqual([]);

      bridge.handle('plugin:dialog|open', () => '/home/me/walk.txt');
      bridge.fail('import_pet_video_path', 'Unsupported video type.');
      fireEvent.click(within(video()).getByRole('button', { name: 'Use my own video' }));
      await settle();
      expect(within(video()).getByRole('alert').textContent).toBe(
        "Couldn't change the video: Unsupported video type.",
      );
    });

    it('asks for the pet on the desktop first when it is not the active one', () => {
      const services = servicesFor();
      mountPage(accountModel(), services, { active: false });
      expect(within(video()).queryByRole('button', { name: 'Use my own video' })).toBeNull();
      fireEvent.click(within(video()).getByRole('button', { name: 'Show on my desktop' }));
      expect(services.makeActive).toHaveBeenCalledWith(SERVER_ID);
    });
  });

  describe('deletion', () => {
    it('deletes an account pet on the back end, then here, after the confirmation', async () => {
      const onDeleted = vi.fn();
      const services = servicesFor();
      bridge.handle('delete_user_pet_local', () => mutation(UID, {}, {}));
      mountPage(accountModel(), services, { onDeleted });
      fireEvent.click(screen.getByRole('button', { name: 'Delete pet' }));
      const dialog = screen.getByRole('alertdialog', { name: 'Delete Mochi?' });
      fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
      await settle();

      expect(services.generation.cancel).toHaveBeenCalledWith(SERVER_ID);
      expect(services.deleteAccountPet).toHaveBeenCalledWith(SERVER_ID);
      expect(bridge.callsTo('delete_user_pet_local')).toEqual([{ serverId: SERVER_ID }]);
      expect(applied).toHaveLength(1);
      expect(onDeleted).toHaveBeenCalled();
    });

    it('keeps the pet when the back end refuses, with the reason in the dialog', async () => {
      const onDeleted = vi.fn();
      const services = servicesFor({
        deleteAccountPet: vi.fn(async () => Promise.reject(new Error('Pet not found'))),
      });
      mountPage(accountModel(), services, { onDeleted });
      fireEvent.click(screen.getByRole('button', { name: 'Delete pet' }));
      fireEvent.click(
        within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }),
      );
      await settle();

      expect(within(screen.getByRole('alertdialog')).getByRole('alert').textContent).toBe(
        "Couldn't delete: Pet not found",
      );
      expect(bridge.callsTo('delete_user_pet_local')).toEqual([]);
      expect(onDeleted).not.toHaveBeenCalled();
    });

    it('deletes a pet of this computer with delete_pet', async () => {
      bridge.handle('delete_pet', () => mutation(null, {}));
      const services = servicesFor();
      mountPage(localModel(), services);
      fireEvent.click(screen.getByRole('button', { name: 'Delete pet' }));
      fireEvent.click(
        within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }),
      );
      await settle();
      expect(bridge.callsTo('delete_pet')).toEqual([{ petId: 'local-1' }]);
      expect(services.deleteAccountPet).not.toHaveBeenCalled();
    });
  });
});
