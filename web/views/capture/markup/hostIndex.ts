// The host keeps one mark per record it was sent, and a page mark may give
// none (a blank text), one, or two (a text and its shadow). Commands that name
// one host mark by index use the index of the host's list, not the page's.

import type { PageMark } from './types';
import { isBlank } from './values';

export function hostMarkCount(mark: PageMark): number {
  if (mark.kind === 'text') return isBlank(mark.text) ? 0 : mark.shadow ? 2 : 1;
  if (mark.kind === 'watermark') return isBlank(mark.text) ? 0 : 1;
  if (mark.kind === 'cover' && mark.shape === 'pen' && mark.points.length === 0) return 0;
  return 1;
}

export function hostIndex(marks: readonly PageMark[], pageIndex: number): number {
  let index = 0;
  for (let i = 0; i < pageIndex && i < marks.length; i += 1) index += hostMarkCount(marks[i]!);
  return index;
}
