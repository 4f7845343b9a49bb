// Whole mark records of the kinds the host declares, for tests that pass marks along without drawing
// them; a test names only the fields it looks at.

import type { PenMarkRecord, ShapeMarkRecord, TextMarkRecord } from '../../runtime/contract.gen';

type Fields<T> = Partial<Omit<T, 'kind'>>;

export function shapeRecord(fields: Fields<ShapeMarkRecord> = {}): ShapeMarkRecord {
  return {
    kind: 'shape',
    x: 0,
    y: 0,
    width: 10,
    height: 10,
    color: 'ff0000',
    stroke: 2,
    shape: 'rect',
    line: 'solid',
    radius: 0,
    fill: 'none',
    rotation: 0,
    marker: false,
    ...fields,
  };
}

export function penRecord(fields: Fields<PenMarkRecord> = {}): PenMarkRecord {
  return { kind: 'pen', points: [], color: 'ff0000', stroke: 2, highlight: false, line: 'solid', blend: 'translucent', ...fields };
}

export function textRecord(fields: Fields<TextMarkRecord> = {}): TextMarkRecord {
  return { kind: 'text', x: 0, y: 0, pixelWidth: 1, pixelHeight: 1, pixels: 'AAAAAA==', ...fields };
}
