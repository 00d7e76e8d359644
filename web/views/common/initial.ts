/** The first character of a name (a whole character, not half of a surrogate pair). */
export function initialOf(name: string): string {
  return Array.from(name.trim())[0] ?? '?';
}
