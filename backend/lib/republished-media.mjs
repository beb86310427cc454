/**
 * Pet media a test put in place of the generic files, as a media host republishes an asset at
 * the same address: the next download of that pet's file gets the new bytes.
 */
export class RepublishedMedia {
  /** @type {Map<string, Buffer>} by "{petId}/{file}" */
  #files = new Map();

  /** @param {string} petId @param {string} file @param {Buffer} bytes */
  set(petId, file, bytes) {
    this.#files.set(`${petId}/${file}`, bytes);
  }

  /** @param {string} petId @param {string} file @returns {Buffer | undefined} */
  get(petId, file) {
    return this.#files.get(`${petId}/${file}`);
  }
}
