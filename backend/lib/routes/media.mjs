import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendError } from '../errors.mjs';

const MEDIA = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'assets', 'media');
const ID = /^[A-Za-z0-9-]{1,160}$/;
const SLOT = /^[A-Za-z0-9_-]{1,80}$/;

// What a slot's file is made of: a pose picture or a green-screen clip, before keying.
const FILES = {
  png: { file: 'standing-pose.png', type: 'image/png' },
  mp4: { file: 'green-screen-idle.mp4', type: 'video/mp4' },
};

/**
 * The pet media of our own companions, as a media host serves generated assets: any pet or
 * companion id and slot, a pose as "{slot}.png" and a clip as "{slot}.mp4".
 * @param {import('fastify').FastifyInstance} app
 */
export function mediaRoutes(app) {
  /** @param {import('fastify').FastifyRequest} request @param {import('fastify').FastifyReply} reply */
  async function serve(request, reply) {
    const { id, file } = /** @type {{id: string, file: string}} */ (request.params);
    const dot = file.lastIndexOf('.');
    const media = FILES[/** @type {keyof FILES} */ (file.slice(dot + 1))];
    if (!ID.test(id) || dot < 1 || !SLOT.test(file.slice(0, dot)) || media === undefined) {
      return sendError(reply, 404, 'Not found');
    }
    reply.type(media.type).header('Cache-Control', 'public, max-age=3600');
    return readFile(join(MEDIA, media.file));
  }
  app.get('/media/pets/:id/:file', serve);
  app.get('/media/companions/:id/:file', serve);
}
