// English holds every key; the other locales override a subset of the same tree.
export interface DictionaryTree {
  readonly [key: string]: string | DictionaryTree;
}

export type Overrides<D> = {
  readonly [K in keyof D]?: D[K] extends string ? string : Overrides<D[K]>;
};
