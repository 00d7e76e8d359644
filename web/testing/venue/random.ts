// The generator's only source of chance: mulberry32, a small 32-bit PRNG that gives the same
// sequence for the same seed on every machine. Each domain draws from its own stream (the seed
// mixed with the domain's name), so adding a domain later never changes what the others make.

export interface Random {
  /** A float in [0, 1). */
  next(): number;
  /** An integer in [min, max], both included. */
  int(min: number, max: number): number;
  /** True with probability p. */
  chance(p: number): boolean;
  pick<T>(items: readonly T[]): T;
  /** One of the items, chosen with the given weights (same length, not all 0). */
  weighted<T>(items: readonly T[], weights: readonly number[]): T;
  /** A float in [min, max). */
  between(min: number, max: number): number;
  /** A Poisson-distributed count with mean `mean` (small means only). */
  poisson(mean: number): number;
  /** `count` characters from 0-9a-z. */
  base36(count: number): string;
}

export function mulberry32(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** FNV-1a over the text, for turning a seed and a stream name into a 32-bit seed. */
function hashText(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return hash >>> 0;
}

const DIGITS36 = '0123456789abcdefghijklmnopqrstuvwxyz';

export function createRandom(seed: number, stream = ''): Random {
  const next = mulberry32(hashText(`${seed}:${stream}`));
  const int = (min: number, max: number) => min + Math.floor(next() * (max - min + 1));
  return {
    next,
    int,
    chance: (p) => next() < p,
    pick: (items) => items[Math.floor(next() * items.length)],
    weighted: (items, weights) => {
      const total = weights.reduce((a, b) => a + b, 0);
      let point = next() * total;
      for (let i = 0; i < items.length; i++) {
        point -= weights[i];
        if (point < 0) return items[i];
      }
      return items[items.length - 1];
    },
    between: (min, max) => min + next() * (max - min),
    poisson: (mean) => {
      // Knuth's method; fine for the means of a day's bookings.
      const limit = Math.exp(-mean);
      let k = 0;
      let product = next();
      while (product > limit) {
        k++;
        product *= next();
      }
      return k;
    },
    base36: (count) => {
      let text = '';
      for (let i = 0; i < count; i++) text += DIGITS36[Math.floor(next() * 36)];
      return text;
    },
  };
}
