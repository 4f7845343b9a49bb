// What a running recording with live annotations reads of the marks: one
// mark as the record it draws, and the whole list at the start, each mark
// with the number of records it gave. Conversion failures are reported and
// give nothing.

import { convertMark, type ConvertContext, type MarkRecord } from './convert';
import { textRaster } from './rasters';
import type { PageMark } from './types';

export type Report = (failure: unknown) => void;

/** One mark's live record: a text's own raster without its shadow, else the last record it converts to. */
export function livePayload(mark: PageMark, context: ConvertContext, report: Report): MarkRecord | null {
  try {
    if (mark.kind === 'text') {
      const raster = textRaster(mark, context.scale, false);
      if (!raster) return null;
      return { kind: 'text', x: mark.x, y: mark.y, pixelWidth: raster.width, pixelHeight: raster.height, pixels: raster.pixels };
    }
    const records = convertMark(mark, context);
    return records[records.length - 1] ?? null;
  } catch (failure) {
    report(failure);
    return null;
  }
}

export interface StartEntry {
  mark: PageMark;
  records: MarkRecord[];
  count: number;
}

/** The list a recording starts with; marks that give no record are left out. */
export function startPayloads(marks: readonly PageMark[], context: ConvertContext, report: Report): StartEntry[] {
  const entries: StartEntry[] = [];
  for (const mark of marks) {
    try {
      const records = convertMark(mark, context);
      if (records.length > 0) entries.push({ mark, records, count: records.length });
    } catch (failure) {
      report(failure);
    }
  }
  return entries;
}
