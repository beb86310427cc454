// Loads a URL of the application's own schemes. The engine refuses fetch() to custom
// schemes, while XMLHttpRequest works.

export interface SchemeBodies {
  text: string;
  json: unknown;
  blob: Blob;
  arraybuffer: ArrayBuffer;
}

export type SchemeBodyKind = keyof SchemeBodies;

// A load that failed. `status` is the HTTP status when there was one; a scheme the engine
// refuses (a missing or forbidden file) reports none.
export class SchemeRequestError extends Error {
  readonly status: number | null;

  constructor(message: string, status: number | null) {
    super(message);
    this.name = 'SchemeRequestError';
    this.status = status;
  }
}

export function loadSchemeUrl<K extends SchemeBodyKind = 'text'>(
  url: string,
  kind?: K,
): Promise<SchemeBodies[K]> {
  const wanted: SchemeBodyKind = kind ?? 'text';
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    // JSON is parsed here: the engine's own json mode turns a bad body into null silently.
    request.responseType = wanted === 'json' ? 'text' : wanted;
    request.onload = () => {
      // Scheme replies carry no HTTP status in this engine; errors arrive as onerror.
      if (request.status !== 0 && (request.status < 200 || request.status > 299)) {
        reject(new SchemeRequestError(`loading ${url} failed with status ${request.status}`, request.status));
        return;
      }
      if (wanted !== 'json') {
        resolve(request.response as SchemeBodies[K]);
        return;
      }
      try {
        resolve(JSON.parse(request.response as string) as SchemeBodies[K]);
      } catch {
        reject(new Error(`loading ${url} failed: the body is not JSON`));
      }
    };
    request.onerror = () => reject(new SchemeRequestError(`loading ${url} failed`, null));
    request.send();
  });
}
