// The text panel's rules that need no screen: how recognised lines become one
// text, the page's own joining of lines ("Merge lines"), the host's error texts
// as translatable messages, the counts, the language note's names and the
// stored mode.

import type { OcrLanguages, RecognizedLine } from '../../../runtime/commands';

export type { OcrLanguages };

/** A line as the host's `recognize_text` sends it, with a number the host could not give read as 0. */
export type OcrLine = { [K in keyof RecognizedLine]: NonNullable<RecognizedLine[K]> };

export type OcrMode = 'quick' | 'precise';

export const modeStorageKey = 'tovenix.ocrMode';

/** Anything but exactly "precise" is the quick mode. */
export function readStoredMode(storage: Pick<Storage, 'getItem'> | null): OcrMode {
  try {
    return storage?.getItem(modeStorageKey) === 'precise' ? 'precise' : 'quick';
  } catch {
    return 'quick';
  }
}

export function storeMode(storage: Pick<Storage, 'setItem'> | null, mode: OcrMode): void {
  try {
    storage?.setItem(modeStorageKey, mode);
  } catch {
    // A page without storage keeps the mode for this capture only.
  }
}

/** Reads the host's reply defensively: lines with a text and four finite numbers. */
export function readLines(reply: unknown): OcrLine[] {
  if (!Array.isArray(reply)) return [];
  const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  return reply
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null)
    .filter((item) => typeof item.text === 'string')
    .map((item) => ({
      text: item.text as string,
      confidence: num(item.confidence),
      x: num(item.x),
      y: num(item.y),
      width: num(item.width),
      height: num(item.height),
    }));
}

export function readLanguages(reply: unknown): OcrLanguages {
  const value = (typeof reply === 'object' && reply !== null ? reply : {}) as Record<string, unknown>;
  const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((s): s is string => typeof s === 'string') : []);
  return {
    available: strings(value.available),
    missing: strings(value.missing),
    error: typeof value.error === 'string' ? value.error : '',
  };
}

/** Lines in reply order: one line feed between them, two where the gap below a line is a paragraph break. */
export function assembleText(lines: readonly OcrLine[]): string {
  let text = '';
  lines.forEach((line, i) => {
    const previous = i > 0 ? lines[i - 1] : undefined;
    if (previous) {
      const gap = line.y - (previous.y + previous.height);
      text += gap > 0.6 * Math.max(previous.height, line.height) ? '\n\n' : '\n';
    }
    text += line.text;
  });
  return text;
}

const cjkWide = /[\u3000-\u30ff\u3400-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]/u;

export function isCjkWide(character: string): boolean {
  return cjkWide.test(character);
}

/** "Merge lines": the lines of each paragraph joined (no blank next to CJK text), paragraphs kept apart. */
export function mergeLines(text: string): string {
  const paragraphs = text.split(/\r?\n[ \t]*\r?\n/u);
  const merged: string[] = [];
  for (const paragraph of paragraphs) {
    let joined = '';
    for (const raw of paragraph.split(/\r?\n/u)) {
      const line = raw.trim();
      if (!line) continue;
      const last = joined ? [...joined].pop() ?? '' : '';
      const first = [...line][0] ?? '';
      joined += joined && !isCjkWide(last) && !isCjkWide(first) ? ` ${line}` : line;
    }
    if (joined) merged.push(joined);
  }
  return merged.join('\n\n');
}

export function countLines(text: string): number {
  return text.split('\n').filter((line) => line.trim() !== '').length;
}

export function countCharacters(text: string): number {
  return [...text.replace(/[\r\n]/gu, '')].length;
}

/** A host error as a capture text key with its parameters; none for a text shown as it is. */
export function mapOcrError(text: string): { key: string; params: Record<string, string> } | null {
  const prefixes: [string, string][] = [
    ['Text recognition failed: ', 'ocr.error.failed'],
    ['Could not start the OCR engine: ', 'ocr.error.engine'],
    ['Could not list OCR languages: ', 'ocr.error.list'],
    ['Could not read the OCR image limit: ', 'ocr.error.limit'],
    ['Could not read the picture for text recognition: ', 'ocr.error.read'],
    ['Could not prepare the picture for OCR: ', 'ocr.error.prepare'],
  ];
  for (const [prefix, key] of prefixes) {
    if (text.startsWith(prefix)) return { key, params: { reason: text.slice(prefix.length) } };
  }
  const missing = /^The OCR language (.+) is not installed on this system\.$/su.exec(text);
  if (missing) return { key: 'ocr.error.missing', params: { language: missing[1] ?? '' } };
  const use = /^Could not use OCR language (.+?): (.*)$/su.exec(text);
  if (use) return { key: 'ocr.error.use', params: { language: use[1] ?? '', reason: use[2] ?? '' } };
  return null;
}

/** The recognition languages the note names: tag, display name and the package that installs it. */
export const languageTable = [
  { tag: 'en-US', name: 'English', pack: 'tesseract-ocr-eng' },
  { tag: 'zh-Hans', name: 'Chinese', pack: 'tesseract-ocr-chi-sim' },
  { tag: 'ja-JP', name: 'Japanese', pack: 'tesseract-ocr-jpn' },
  { tag: 'ko-KR', name: 'Korean', pack: 'tesseract-ocr-kor' },
] as const;

/** The table's entries whose tag is (or is not) in the missing list, in table order. */
export function languageEntries(missing: readonly string[], wanted: boolean): (typeof languageTable)[number][] {
  return languageTable.filter((entry) => missing.includes(entry.tag) === wanted);
}

/** Whether recognition cannot run at all: the check failed or every wanted language is missing. */
export function languagesBlocked(languages: OcrLanguages): boolean {
  return languages.error !== '' || languages.missing.length >= 4;
}

/** Names written as a list: "A, B and C" in English, "A、B、C" in Chinese. */
export function joinNames(names: readonly string[], separator: string, and: string): string {
  if (names.length < 2) return names.join('');
  const head = names.slice(0, -1).join(separator);
  return `${head}${and || separator}${names[names.length - 1]}`;
}

/** The quick layer's Ctrl+C with nothing selected: every line, joined by one space. */
export function allLinesText(lines: readonly OcrLine[]): string {
  return lines.map((line) => line.text).join(' ');
}
