// Reads a pet photo on disk through the local-file scheme. The engine refuses fetch() to the
// application's schemes, so the bytes come through the frame's request helper, as every other
// local file the interface loads.
import { convertFileSrc, loadSchemeUrl, SchemeRequestError } from '../../frame/bridge';

export type ReadLocalFile = (path: string) => Promise<Uint8Array<ArrayBuffer>>;

export type LoadArrayBuffer = (url: string) => Promise<ArrayBuffer>;

// A failed read of a local file. Its status, when the request had one, feeds the retry policy;
// the engine refuses a missing or out-of-scope file without any, which is retried like a
// network failure.
export class LocalFileError extends Error {
  readonly status?: number;

  constructor(status: number | null, options?: ErrorOptions) {
    super(status === null ? 'Failed to load local file.' : `Failed to load local file (${status}).`, options);
    this.name = 'LocalFileError';
    if (status !== null) {
      this.status = status;
    }
  }
}

const loadWithHelper: LoadArrayBuffer = (url) => loadSchemeUrl(url, 'arraybuffer');

export function createLocalFileReader(load: LoadArrayBuffer = loadWithHelper): ReadLocalFile {
  return async (path) => {
    let body: ArrayBuffer;
    try {
      body = await load(convertFileSrc(path));
    } catch (error) {
      const status = error instanceof SchemeRequestError ? error.status : null;
      throw new LocalFileError(status, { cause: error });
    }
    return new Uint8Array(body);
  };
}

export const readLocalFileBytes: ReadLocalFile = createLocalFileReader();
