import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendError } from '../errors.mjs';
import { findCompanion } from '../adoption/companions.mjs';
import { HANDOFF, WELLNESS } from '../pet-media/documents.mjs';

const MEDIA = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets', 'media');
const ID = /^[A-Za-z0-9-]{1,160}$/;
const SLOT = /^[A-Za-z0-9_-]{1,80}$/;

// What a slot's file is made of: a pose picture or a green-screen clip, before keying.
const FILES = {
  png: { file: 'standing-pose.png', type: 'image/png' },
  mp4: { file: 'green-screen-idle.mp4', type: 'video/mp4' },
};

// The wellness slots have clips of their own (assets/media/wellness/{slot}.mp4), told apart at a
// glance, so that a test sees which one plays.
const WELLNESS_SLOTS = new Set([...Object.values(WELLNESS).flat(), ...Object.values(HANDOFF)]);

/**
 * The media file a "{slot}.png|.mp4" name asks for; undefined for a malformed name. Only our
 * generic pet media have wellness clips of their own: a companion plays its own clip in every
 * slot, the wellness ones included.
 * @param {string} name @param {{numberedWellness: boolean}} options
 */
function mediaOf(name, { numberedWellness }) {
  const dot = name.lastIndexOf('.');
  const slot = name.slice(0, dot);
  const extension = name.slice(dot + 1);
  if (dot < 1 || !SLOT.test(slot) || !Object.hasOwn(FILES, extension)) return undefined;
  if (numberedWellness && extension === 'mp4' && WELLNESS_SLOTS.has(slot)) {
    return { file: join('wellness', `${slot}.mp4`), type: 'video/mp4' };
  }
  return FILES[/** @type {keyof FILES} */ (extension)];
}

/**
 * The pet media, as a media host serves generated assets, a pose as "{slot}.png" and a clip as
 * "{slot}.mp4" for any slot: a pet's are our generic pre-made media (any pet id), a companion's
 * its own (assets/media/companions/{id}/, made by scripts/make-companion-media.sh). A pet's
 * file a test republished is served instead of the generic one.
 * @param {import('fastify').FastifyInstance} app
 * @param {{republished: import('../republished-media.mjs').RepublishedMedia}} deps
 */
export function mediaRoutes(app, { republished }) {
  /** @param {import('fastify').FastifyReply} reply @param {{file: string, type: string}} media @param {string} folder */
  function send(reply, media, folder) {
    reply.type(media.type).header('Cache-Control', 'public, max-age=3600');
    return readFile(join(folder, media.file));
  }

  app.get('/media/pets/:id/:file', async (request, reply) => {
    const { id, file } = /** @type {{id: string, file: string}} */ (request.params);
    const media = mediaOf(file, { numberedWellness: true });
    if (!ID.test(id) || media === undefined) return sendError(reply, 404, 'Not found');
    const bytes = republished.get(id, file);
    if (bytes !== undefined) {
      reply.type(media.type).header('Cache-Control', 'no-store');
      return bytes;
    }
    return send(reply, media, MEDIA);
  });

  app.get('/media/companions/:id/:file', async (request, reply) => {
    const { id, file } = /** @type {{id: string, file: string}} */ (request.params);
    const media = mediaOf(file, { numberedWellness: false });
    // Only a catalogue id names a folder, so no other path is ever read.
    if (findCompanion(id) === undefined || media === undefined) return sendError(reply, 404, 'Not found');
    return send(reply, media, join(MEDIA, 'companions', id));
  });
}
