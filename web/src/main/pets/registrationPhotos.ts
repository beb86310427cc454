// The registration's photos are files picked in the page, not files on disk: each gets a stable
// name of its own that the photo uploader reads them by, so that a second attempt with the same
// files reuses what the first one uploaded.
export interface RegistrationPhotos {
  namesOf(files: readonly File[]): string[];
  read(name: string): Promise<Uint8Array<ArrayBuffer>>;
}

export function createRegistrationPhotos(): RegistrationPhotos {
  const names = new WeakMap<File, string>();
  const files = new Map<string, File>();
  let serial = 0;
  return {
    namesOf: (picked) =>
      picked.map((file) => {
        let name = names.get(file);
        if (name === undefined) {
          serial += 1;
          // The file's own name last, so its extension still tells the type when the bytes do not.
          name = `registration-photo-${serial}/${file.name}`;
          names.set(file, name);
          files.set(name, file);
        }
        return name;
      }),
    async read(name) {
      const file = files.get(name);
      if (file === undefined) {
        throw new Error(`Unknown registration photo: ${name}`);
      }
      return new Uint8Array(await bytesOf(file));
    },
  };
}

// FileReader rather than Blob.arrayBuffer, which not every engine the page runs in has.
function bytesOf(file: File): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error(`Could not read ${file.name}`));
    reader.readAsArrayBuffer(file);
  });
}
