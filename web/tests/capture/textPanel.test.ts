import { describe, expect, it } from 'vitest';
import {
  allLinesText,
  assembleText,
  countCharacters,
  countLines,
  joinNames,
  languagesBlocked,
  mapOcrError,
  mergeLines,
  readLines,
  readStoredMode,
  type OcrLine,
} from '../../views/capture/textPanel/recognitionLogic';

const line = (text: string, y: number, height = 0.1): OcrLine => ({ text, confidence: 1, x: 0, y, width: 1, height });

describe('text panel rules', () => {
  it('assembles lines with a blank line where the gap is a paragraph break', () => {
    expect(assembleText([line('a', 0), line('b', 0.15), line('c', 0.3), line('d', 0.6, 0.2)])).toBe('a\nb\nc\n\nd');
    expect(assembleText([])).toBe('');
  });

  it('merges lines as the host joins them', () => {
    const cases: [string, string][] = [
      ['Hello\nworld', 'Hello world'],
      ['你好\n世界', '你好世界'],
      ['Hello\n世界', 'Hello世界'],
      ['well-\nknown', 'well- known'],
      ['a\r\n \t\r\nb', 'a\n\nb'],
      ['\n\n  one \r\n two\t\n\n\n three\n\n', 'one two\n\nthree'],
      ['', ''],
    ];
    for (const [input, expected] of cases) expect(mergeLines(input), JSON.stringify(input)).toBe(expected);
  });

  it('maps host errors to their texts, first match winning', () => {
    expect(mapOcrError('Text recognition failed: boom')).toEqual({ key: 'ocr.error.failed', params: { reason: 'boom' } });
    expect(mapOcrError('Could not list OCR languages: no folder')).toEqual({
      key: 'ocr.error.list',
      params: { reason: 'no folder' },
    });
    expect(mapOcrError('The OCR language ja-JP is not installed on this system.')).toEqual({
      key: 'ocr.error.missing',
      params: { language: 'ja-JP' },
    });
    expect(mapOcrError('Could not use OCR language zh-CN: bad: worse')).toEqual({
      key: 'ocr.error.use',
      params: { language: 'zh-CN', reason: 'bad: worse' },
    });
    expect(mapOcrError('Select a region before recognizing text.')).toBeNull();
  });

  it('counts non-blank lines and characters without line breaks', () => {
    expect(countLines('a\n \n\nb\r\n')).toBe(2);
    expect(countCharacters('你好\r\nab')).toBe(4);
  });

  it('reads the stored mode, the reply and the language state defensively', () => {
    expect(readStoredMode({ getItem: () => 'precise' })).toBe('precise');
    expect(readStoredMode({ getItem: () => 'Precise' })).toBe('quick');
    expect(readStoredMode(null)).toBe('quick');
    expect(readLines([{ text: 'a', confidence: 1, x: null, y: 0.5, width: 1, height: 1 }, { x: 1 }, 3])).toEqual([
      { text: 'a', confidence: 1, x: 0, y: 0.5, width: 1, height: 1 },
    ]);
    expect(readLines('nope')).toEqual([]);
    expect(languagesBlocked({ available: [], missing: [], error: 'x' })).toBe(true);
    expect(languagesBlocked({ available: ['en-US'], missing: ['zh-Hans', 'ja-JP', 'ko-KR'], error: '' })).toBe(false);
  });

  it('joins names and lines for the note and the quick copy', () => {
    expect(joinNames(['A', 'B', 'C'], ', ', ' and ')).toBe('A, B and C');
    expect(joinNames(['甲', '乙', '丙'], '、', '')).toBe('甲、乙、丙');
    expect(joinNames(['A'], ', ', ' and ')).toBe('A');
    expect(allLinesText([line('one', 0), line('two', 0.2)])).toBe('one two');
  });
});
