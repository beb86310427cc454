import { sendError } from '../errors.mjs';

/** A few fixed places, so that no local run asks the public geocoder. */
const PLACES = Object.freeze([
  { display_name: 'Paris, Île-de-France, France', lat: '48.8588897', lon: '2.3200410', type: 'city' },
  { display_name: 'Berlin, Deutschland', lat: '52.5170365', lon: '13.3888599', type: 'city' },
  { display_name: 'Tokyo, Japan', lat: '35.6768601', lon: '139.7638947', type: 'city' },
  { display_name: 'Sydney, New South Wales, Australia', lat: '-33.8698439', lon: '151.2082848', type: 'city' },
]);

const FORMAT = 'jsonv2';

/** @param {number} lat @param {number} lon @param {{lat: string, lon: string}} place */
function distance(lat, lon, place) {
  return Math.hypot(Number(place.lat) - lat, Number(place.lon) - lon);
}

/**
 * The geocoder's two request forms, standing in for the public service in development and
 * tests: "/search?q=…&format=jsonv2&limit=N" answers the fixed places whose name contains the
 * query, "/reverse?lat=…&lon=…&format=jsonv2" the nearest one within a degree, or the
 * service's error object for a point far from all of them (at sea).
 * @param {import('fastify').FastifyInstance} app
 * @param {{prefix: string}} deps
 */
export function geocoderRoutes(app, { prefix }) {
  app.get(`${prefix}/search`, async (request, reply) => {
    const { q, format, limit } = /** @type {{q?: string, format?: string, limit?: string}} */ (request.query);
    const count = Number(limit ?? '10');
    if (typeof q !== 'string' || format !== FORMAT || !Number.isInteger(count) || count < 1) {
      return sendError(reply, 400, 'Invalid search', { code: 'invalid_request' });
    }
    const wanted = q.trim().toLowerCase();
    return PLACES.filter((place) => wanted !== '' && place.display_name.toLowerCase().includes(wanted)).slice(0, count);
  });

  app.get(`${prefix}/reverse`, async (request, reply) => {
    const { lat, lon, format } = /** @type {{lat?: string, lon?: string, format?: string}} */ (request.query);
    const latitude = Number(lat);
    const longitude = Number(lon);
    if (format !== FORMAT || lat === undefined || lon === undefined || !Number.isFinite(latitude) || !Number.isFinite(longitude)) {
      return sendError(reply, 400, 'Invalid reverse', { code: 'invalid_request' });
    }
    const nearest = PLACES.reduce((best, place) => (distance(latitude, longitude, place) < distance(latitude, longitude, best) ? place : best));
    return distance(latitude, longitude, nearest) <= 1 ? nearest : { error: 'Unable to geocode' };
  });
}
