/**
 * The update feed and the payloads it names. The feed offers the newest release newer than the
 * asking copy, or what a test chose instead (a version, or nothing); payloads are served with a strong entity tag, Content-Length and resumable ranges,
 * never with a content encoding, unless a test asked for a fault.
 * @param {import('fastify').FastifyInstance} app
 * @param {{releases: import('../update-releases.mjs').UpdateReleases}} deps
 */
export function updateRoutes(app, { releases }) {
  app.get('/api/app/update/:target/:arch/:current', async (request, reply) => {
    if (releases.feedStatus !== null) return reply.code(releases.feedStatus).send({ message: 'forced' });
    const { current } = /** @type {{current: string}} */ (request.params);
    const release = await releases.offered(current);
    if (release === undefined) return reply.code(204).send();
    const url = `http://${request.headers.host}/api/app/update-payloads/${encodeURIComponent(release.file)}`;
    const answer = { version: release.version, url, signature: release.signature };
    if (release.date !== undefined) answer.date = release.date;
    if (release.notes !== undefined) answer.notes = release.notes;
    return answer;
  });

  app.get('/api/app/update-payloads/:file', async (request, reply) => {
    const { file } = /** @type {{file: string}} */ (request.params);
    const payload = await releases.payload(file);
    if (payload === undefined) return reply.code(404).send({ message: 'no such payload' });
    const faults = releases.faults;
    const size = payload.bytes.length;
    const etag = faults.weakEtag ? `W/${payload.etag}` : payload.etag;
    let start = 0;
    let status = 200;
    const range = /^bytes=(\d+)-$/.exec(String(request.headers.range ?? ''));
    const ifRange = request.headers['if-range'];
    if (range !== null && !faults.ignoreRange && (ifRange === undefined || ifRange === payload.etag)) {
      start = Number(range[1]);
      if (start >= size) {
        return reply.code(416).header('Content-Range', `bytes */${size}`).send();
      }
      status = 206;
    }
    const body = payload.bytes.subarray(start);
    const head = { 'Content-Type': 'application/gzip', ETag: etag, 'Accept-Ranges': 'bytes' };
    if (status === 206) {
      const named = faults.wrongContentRange ? start - 1 : start;
      head['Content-Range'] = `bytes ${named}-${size - 1}/${size}`;
    }
    if (faults.contentEncoding !== undefined) head['Content-Encoding'] = faults.contentEncoding;
    if (!faults.noLength) head['Content-Length'] = String(body.length);
    // Written by hand so a test can cut the body, trickle it or leave its length out.
    reply.hijack();
    const socket = reply.raw;
    socket.writeHead(status, head);
    const sendable = faults.dropAfter === undefined ? body : body.subarray(0, faults.dropAfter);
    if (faults.bytesPerSecond === undefined) {
      socket.write(sendable);
    } else {
      for (let at = 0; at < sendable.length && !socket.destroyed; at += faults.bytesPerSecond) {
        socket.write(sendable.subarray(at, at + faults.bytesPerSecond));
        await new Promise((resolve) => setTimeout(resolve, 1000));
      }
    }
    if (faults.dropAfter !== undefined) {
      socket.destroy();
    } else {
      socket.end();
    }
  });
}

/**
 * Test controls: which release the feed offers (a version, "newest" as at start, or null:
 * none), a status the feed answers with
 * instead, and the payload's faults (replaced whole on each call).
 * @param {import('fastify').FastifyInstance} app
 * @param {{releases: import('../update-releases.mjs').UpdateReleases, prefix: string}} deps
 */
export function updateControlRoutes(app, { releases, prefix }) {
  app.post(`${prefix}/updates`, {
    schema: {
      body: {
        type: 'object',
        additionalProperties: false,
        properties: {
          offer: { anyOf: [{ type: 'null' }, { type: 'string', minLength: 1 }] },
          feedStatus: { anyOf: [{ type: 'null' }, { type: 'integer', minimum: 200, maximum: 599 }] },
          faults: {
            type: 'object',
            additionalProperties: false,
            properties: {
              dropAfter: { type: 'integer', minimum: 0 },
              noLength: { type: 'boolean' },
              weakEtag: { type: 'boolean' },
              ignoreRange: { type: 'boolean' },
              wrongContentRange: { type: 'boolean' },
              contentEncoding: { type: 'string', minLength: 1 },
              bytesPerSecond: { type: 'integer', minimum: 1 },
            },
          },
        },
      },
    },
  }, async (request) => {
    const body = /** @type {{offer?: string | null, feedStatus?: number | null, faults?: object}} */ (request.body);
    if (body.offer !== undefined) releases.offeredVersion = body.offer;
    if (body.feedStatus !== undefined) releases.feedStatus = body.feedStatus;
    if (body.faults !== undefined) releases.faults = body.faults;
    return { offer: releases.offeredVersion, feedStatus: releases.feedStatus, faults: releases.faults };
  });
}
