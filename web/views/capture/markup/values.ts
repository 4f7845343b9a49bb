// The small value rules the markup pieces share: colour texts, the ink that
// reads on a colour, the ranges of the option bars' numbers and the labels of
// step badges.

/** A number from a control or a mark: texts are read as numbers, anything else is not finite. */
function numberOf(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

/** Rounds, then clamps to lo ... hi; a value that is not a finite number gives the default. */
export function normalizeValue(value: unknown, lo: number, hi: number, fallback: number): number {
  const n = numberOf(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(hi, Math.max(lo, Math.round(n)));
}

export const valueRanges = {
  mosaic: { min: 4, max: 40, fallback: 12 },
  blur: { min: 2, max: 24, fallback: 8 },
  brush: { min: 1, max: 50, fallback: 16 },
  shadowOffset: { min: -24, max: 24, fallback: 0 },
  textSize: { min: 5, max: 72, fallback: 18 },
  opacity: { min: 1, max: 100, fallback: 40 },
  stepSize: { min: 1, max: 50, fallback: 28 },
} as const;

export type ValueName = keyof typeof valueRanges;

export function normalizeNamed(name: ValueName, value: unknown): number {
  const range = valueRanges[name];
  return normalizeValue(value, range.min, range.max, range.fallback);
}

export const normalizeMosaic = (value: unknown): number => normalizeNamed('mosaic', value);
export const normalizeBlur = (value: unknown): number => normalizeNamed('blur', value);
export const normalizeBrush = (value: unknown): number => normalizeNamed('brush', value);
export const normalizeShadowOffset = (value: unknown): number => normalizeNamed('shadowOffset', value);
export const normalizeTextSize = (value: unknown): number => normalizeNamed('textSize', value);
export const normalizeOpacity = (value: unknown): number => normalizeNamed('opacity', value);
export const normalizeStepSize = (value: unknown): number => normalizeNamed('stepSize', value);

/** Six lower-case hexadecimal digits; three are doubled; anything else is the default red. */
export function normalizeColor(text: string): string {
  const bare = text.replace('#', '').trim().toLowerCase();
  if (/^[0-9a-f]{6}$/.test(bare)) return bare;
  if (/^[0-9a-f]{3}$/.test(bare)) return bare.replace(/./g, (digit) => digit + digit);
  return 'e15a4a';
}

export function rgbOf(color: string): { r: number; g: number; b: number } {
  const hex = normalizeColor(color);
  return {
    r: parseInt(hex.slice(0, 2), 16),
    g: parseInt(hex.slice(2, 4), 16),
    b: parseInt(hex.slice(4, 6), 16),
  };
}

/** Dark ink on light colours, white on dark ones. */
export function contrastInk(color: string): '#1c1c1e' | '#fff' {
  const { r, g, b } = rgbOf(color);
  return 3 * r + 6 * g + b > 1600 ? '#1c1c1e' : '#fff';
}

const romanValues: readonly [number, string][] = [
  [1000, 'M'],
  [900, 'CM'],
  [500, 'D'],
  [400, 'CD'],
  [100, 'C'],
  [90, 'XC'],
  [50, 'L'],
  [40, 'XL'],
  [10, 'X'],
  [9, 'IX'],
  [5, 'V'],
  [4, 'IV'],
  [1, 'I'],
];

function roman(n: number): string {
  let rest = n;
  let text = '';
  for (const [value, letters] of romanValues) {
    while (rest >= value) {
      text += letters;
      rest -= value;
    }
  }
  return text;
}

/** Bijective base 26: 1 A ... 26 Z, 27 AA. */
function letters(n: number): string {
  let rest = n;
  let text = '';
  while (rest > 0) {
    const digit = (rest - 1) % 26;
    text = String.fromCharCode(65 + digit) + text;
    rest = Math.floor((rest - 1) / 26);
  }
  return text;
}

export function stepLabel(n: number, series: string): string {
  if (series === 'roman') return roman(n);
  if (series === 'upper') return letters(n);
  if (series === 'lower') return letters(n).toLowerCase();
  return String(n);
}

/** A mark's number when finite, else the default. */
export function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** Clamps between two bounds given in either order. */
export function clampBetween(value: number, a: number, b: number): number {
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  return Math.min(hi, Math.max(lo, value));
}

/** Text that is only blanks and line breaks counts as none. */
export function isBlank(text: string | null | undefined): boolean {
  return text === null || text === undefined || text.trim() === '';
}

/** "YYYY-MM-DD HH:MM:SS" in local time, for the watermark's date button. */
export function localStamp(now: Date): string {
  const two = (n: number): string => String(n).padStart(2, '0');
  const date = `${String(now.getFullYear()).padStart(4, '0')}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  return `${date} ${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}
