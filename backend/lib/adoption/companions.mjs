/**
 * The twenty companions waiting for a home. Their ids are the ones the
 * interface's built-in catalogue uses, so an adoption made from either
 * catalogue names the same companion. Each has its own artwork in the packaged
 * media folder: `onboarding/companions/<id>.svg` (drawn by
 * scripts/draw-companions.mjs), shown over `onboarding/scene.svg`.
 */

/** The page loads packaged media under this address. */
export const PACKAGED_MEDIA_ORIGIN = 'corvel-assets://localhost/';

/**
 * @typedef {object} CompanionEntry
 * @property {string} id
 * @property {number} sceneSlot
 * @property {string} name
 * @property {string} nickname
 * @property {'cat' | 'dog'} species
 * @property {string} breed
 * @property {'boy' | 'girl'} gender
 * @property {number} ageYears
 * @property {string} story
 */

/** @type {readonly CompanionEntry[]} */
export const COMPANIONS = Object.freeze([
  entry(0, '0440456d-7e77-4441-8afb-9d45a9bcc141', 'Papi', 'Grandpapa', 'dog', 'Cavalier', 'boy', 6,
    'The oldest resident around here. He spends every afternoon quietly keeping an eye on everyone.'),
  entry(1, '2cadbb63-e7a2-4f33-b527-4f05f3334982', 'Bean', 'Troublemaker', 'dog', 'Chihuahua', 'boy', 2,
    'Bean somehow turns every tiny accident into an adventure. Trouble always seems to find him first.'),
  entry(2, 'abe495c2-2a5f-4528-a2ef-6a1d7e242650', 'Mochi', 'Daydreamer', 'cat', 'Ragdoll', 'girl', 2,
    "Mochi can spend hours by the window. Whether she's birdwatching or daydreaming, nobody knows."),
  entry(3, 'b0cbbb34-7470-4a83-aca0-2f4cb9f99ba9', 'Maple', 'Social Butterfly', 'dog', 'Golden Retriever', 'girl', 2,
    "Maple believes every stranger is just a friend she hasn't greeted yet."),
  entry(4, 'ac5a0273-76cd-402a-b5e3-b9011a9ee96a', 'Biscuit', 'Snack Monster', 'cat', 'Exotic Shorthair', 'boy', 3,
    'Biscuit can hear a snack bag from three rooms away. Missing snack time is simply not an option.'),
  entry(5, '20bce790-39ba-440f-9c87-1f6d9c2cf537', 'Pepper', 'Boss Lady', 'cat', 'Maine Coon', 'girl', 3,
    "Pepper is convinced she's in charge. She always acts like she runs the place."),
  entry(6, '8156b180-6c9e-4190-8890-81ce0fad38c3', 'Finn', 'Tiny Explorer', 'cat', 'British Longhair', 'boy', 2,
    'Every closed door feels like the start of a new adventure for Finn.'),
  entry(7, '53dfd2fd-c222-4b5b-a1dc-898e981a326b', 'Poppy', 'Morning Hype', 'dog', 'Corgi', 'girl', 1,
    'Poppy wakes up excited every single morning. She is always ready before everyone else.'),
  entry(8, '15e46b03-65d6-4f00-8ccc-32f9d07a8738', 'Teddy', 'Big Softie', 'dog', 'Bernese', 'boy', 2,
    'Teddy looks huge but is gentle with everyone. Being near him always feels comforting.'),
  entry(9, 'de9f8c8e-c79e-4c20-9fb3-4dda3ff9fd9d', 'Skye', 'Sweetheart', 'cat', 'Russian Blue', 'girl', 2,
    'Skye has a quiet way of following you from room to room. She does not need much attention, she just wang to give you a warm little boost of courage.'),
  entry(10, '42594fea-14c1-43c5-815c-45918d70fcdd', 'Sunny', 'Bestie Magnet', 'dog', 'Samoyed', 'girl', 2,
    'Sunny turns everyone into a playmate, even grumpy moods forget to stay mad.'),
  entry(11, '970d89b4-b318-4da3-97b5-9cb2e3ae6ea7', 'Milo', 'Big Foodie', 'dog', 'Labrador', 'boy', 1,
    'Milo eats every meal like it was made by a world-famous chef, even if it is just the same bowl as yesterday.'),
  entry(12, '8dd76180-4537-4afb-9e42-b2b8c6620630', 'Ivy', 'Night Owl', 'cat', 'Bombay', 'girl', 1,
    'Ivy saves her best energy for night, when every room becomes an adventure.'),
  entry(13, '4d498efd-4127-4ac2-ab36-f2818f0f0831', 'Miso', 'Little Weirdo', 'cat', 'Silver British Shorthair', 'boy', 2,
    'Miso always seems halfway through a secret mission only he understands.'),
  entry(14, '72410967-ea19-42c4-bf7c-40741b4969cb', 'Noodle', 'Sweet Pea', 'dog', 'Maltipoo', 'boy', 1,
    "You can interrupt Noodle's nap, move his blanket, or make a weird noise by accident. He will just look at you and sigh politely."),
  entry(15, '85fd516a-3d29-41a5-9300-ed06bbfdce15', 'Sandra', 'Drama Queen', 'cat', 'Bengal', 'girl', 3,
    'Sandra can turn a quiet afternoon into a solo show and she always seems very committed to the role.'),
  entry(16, '65222ad2-73c1-4f4d-985c-b78a049fec0c', 'Clover', 'Smarty', 'dog', 'Border Collie', 'girl', 1,
    'Clover learns new tricks fast, then acts like she invented them herself.'),
  entry(17, '25e6fc48-f3b8-4d4e-85c1-334ce3b013fd', 'Cosmo', 'Mr. Maybe', 'cat', 'Devon Rex', 'boy', 1,
    'Cosmo has plans. Nobody knows what they are. You can never predict what he is doing next.'),
  entry(18, '9c06dcbb-b4de-435d-9df0-1f9712d7452e', 'Honey', 'Nap Queen', 'cat', 'Golden British Shorthair', 'girl', 2,
    'Honey moves like the world is wrapped in a blanket and every blink starts a nap.'),
  entry(19, '4ace9341-f97f-49fd-a205-9d8b9bde1b58', 'Bagel', 'Cuddle Magnet', 'dog', 'Westie', 'boy', 2,
    'Bagel has the power that makes people forget what they were doing and line up politely for a cuddle.'),
]);

/**
 * Companions the catalogue offers beyond the built-in twenty: the interface has no picture of
 * its own for them and shows the one the catalogue names, which this service serves
 * (assets/media/companions/<id>/, drawn by scripts/draw-companions.mjs).
 * @type {readonly CompanionEntry[]}
 */
export const ADDED_COMPANIONS = Object.freeze([
  entry(20, 'c7a1e0d4-5b36-4f2a-9e81-3d6f0b2a7c55', 'Pip', 'New Neighbour', 'cat', 'Scottish Fold', 'girl', 1,
    'Pip arrived last week and already knows where the sunniest cushion is.'),
]);

/** Every companion the catalogue lists, the built-in ones first. */
export const CATALOGUE = Object.freeze([...COMPANIONS, ...ADDED_COMPANIONS]);

const added = new Set(ADDED_COMPANIONS.map((companion) => companion.id));

const byId = new Map(CATALOGUE.map((companion) => [companion.id, companion]));

/** @param {string} id @returns {CompanionEntry | undefined} */
export function findCompanion(id) {
  return byId.get(id);
}

/** Where a companion's artwork sits inside the packaged media folder. @param {string} id */
export function companionArtworkPath(id) {
  return `onboarding/companions/${id}.svg`;
}

export const SCENE_ARTWORK_PATH = 'onboarding/scene.svg';

/**
 * A companion's standing portrait: for a built-in one, the portrait the application packages
 * (a path in its resource folder, resources/companions/<id>/standing.png, drawn by
 * scripts/make-standing-portraits.sh); for an added one, this service's own media.
 * @param {CompanionEntry} companion @param {string} serviceOrigin e.g. "http://127.0.0.1:8080"
 */
export function standingPoseUrl(companion, serviceOrigin) {
  return added.has(companion.id)
    ? `${serviceOrigin}/media/companions/${companion.id}/standing.png`
    : `companions/${companion.id}/standing.png`;
}

/**
 * The picture an adopted companion's pet record names: our drawing in the packaged media for a
 * built-in one, the standing portrait for an added one.
 * @param {CompanionEntry} companion @param {string} serviceOrigin
 */
export function displayImageUrl(companion, serviceOrigin) {
  return added.has(companion.id)
    ? standingPoseUrl(companion, serviceOrigin)
    : `${PACKAGED_MEDIA_ORIGIN}${companionArtworkPath(companion.id)}`;
}

/**
 * A companion as the catalogue serves it.
 * @param {CompanionEntry} companion @param {string} serviceOrigin
 */
export function catalogEntry(companion, serviceOrigin) {
  return {
    id: companion.id,
    sceneSlot: companion.sceneSlot,
    name: companion.name,
    gender: companion.gender,
    age: ageText(companion.ageYears),
    ageYears: companion.ageYears,
    breed: companion.breed,
    nickname: companion.nickname,
    story: companion.story,
    species: companion.species,
    standingPoseUrl: standingPoseUrl(companion, serviceOrigin),
    generationStatus: 'ready',
    status: 'published',
    adoptionPolicy: { namingMode: 'customizable' },
    // The added companion also has a green-screen preview clip, which the interface keys.
    ...(added.has(companion.id)
      ? { videos: [{ slot: 'idle', url: `${serviceOrigin}/media/companions/${companion.id}/01-transition.mp4` }] }
      : {}),
  };
}

/** "1 year", "2 years". @param {number} years */
export function ageText(years) {
  return `${years} ${years === 1 ? 'year' : 'years'}`;
}

/**
 * @param {number} sceneSlot @param {string} id @param {string} name @param {string} nickname
 * @param {'cat' | 'dog'} species @param {string} breed @param {'boy' | 'girl'} gender
 * @param {number} ageYears @param {string} story
 * @returns {CompanionEntry}
 */
function entry(sceneSlot, id, name, nickname, species, breed, gender, ageYears, story) {
  return Object.freeze({ id, sceneSlot, name, nickname, species, breed, gender, ageYears, story });
}
