import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { brushBox, intersectBox, polylineDistance, spacedPoints, squareBox } from '../../../views/capture/markup/boxes';
import { setCanvasFactory, type CanvasFactory } from '../../../views/capture/markup/canvases';
import { newStep, newText } from '../../../views/capture/markup/constructors';
import { dragShape, keepResizedInside, radiusFrom, radiusHandleInset, resizeTo } from '../../../views/capture/markup/handles';
import { headSize, lineGeometry, trimEnd } from '../../../views/capture/markup/lineGeometry';
import { livePayload, startPayloads } from '../../../views/capture/markup/livePayloads';
import { keepInside } from '../../../views/capture/markup/menus';
import { placeWatermark } from '../../../views/capture/markup/rasters';
import { plainHalfWidth, stepArrow, stepGeometry } from '../../../views/capture/markup/stepGeometry';
import { defaultToolOptions, type ShapeMark } from '../../../views/capture/markup/types';
import { fakeCanvasFactory } from './fakes';

const shape = (patch: Partial<ShapeMark> = {}): ShapeMark => ({
  kind: 'shape',
  marker: false,
  x: 100,
  y: 100,
  width: 40,
  height: 100,
  color: 'e15a4a',
  stroke: 2,
  shape: 'rect',
  line: 'solid',
  radius: 0,
  fill: 'none',
  rotation: 0,
  ...patch,
});
const selection = { x: 0, y: 0, width: 400, height: 300 };

describe('boxes and paths', () => {
  it.each([
    [{ x: 10, y: 10 }, { x: 50, y: 30 }, { x: 10, y: 10, width: 40, height: 40 }],
    [{ x: 10, y: 10 }, { x: -30, y: 0 }, { x: 0, y: 0, width: 10, height: 10 }],
    [{ x: 390, y: 10 }, { x: 450, y: 50 }, { x: 390, y: 10, width: 10, height: 10 }],
  ])('the Shift square from %j toward %j is %j', (start, pointer, box) => {
    expect(squareBox(start, pointer, selection)).toEqual(box);
  });

  it('intersects to an empty box, spaces points evenly with the end included, and measures to a polyline', () => {
    expect(intersectBox({ x: 0, y: 0, width: 5, height: 5 }, { x: 10, y: 10, width: 5, height: 5 })).toMatchObject({ width: 0, height: 0 });
    expect(spacedPoints({ x: 0, y: 0 }, { x: 10, y: 0 }, 3)).toEqual([2.5, 5, 7.5, 10].map((x) => ({ x, y: 0 })));
    expect(polylineDistance({ x: 3, y: 4 }, [{ x: 0, y: 0 }])).toBe(5);
    expect(polylineDistance({ x: 3, y: 4 }, [])).toBe(Infinity);
    expect(brushBox([], 16)).toEqual({ x: 0, y: 0, width: 1, height: 1 });
    expect(brushBox([{ x: 10, y: 10 }], 16)).toEqual({ x: 2, y: 2, width: 16, height: 16 });
  });
});

describe('line geometry', () => {
  const line = (points: { x: number; y: number }[], startHead = 'none', endHead = 'triangle') =>
    lineGeometry({ mode: 'line', points, stroke: 2, arrow: true, startHead: startHead as 'none', endHead: endHead as 'triangle' });

  it('sizes heads 10 with both heads and 16 with one on a line of stroke 2 and length 20', () => {
    expect(headSize(20, 2, true)).toBe(10);
    expect(headSize(20, 2, false)).toBe(16);
    const one = line([{ x: 0, y: 0 }, { x: 20, y: 0 }]);
    expect(one.heads[0]).toEqual({ kind: 'polygon', points: [{ x: 20, y: 0 }, { x: 4, y: 6.4 }, { x: 4, y: -6.4 }] });
    // The triangle replaces 0.85 of its size at the end.
    expect(one.path.at(-1)!.x).toBeCloseTo(20 - 0.85 * 16);
  });

  it('draws a line of one point as it is, without heads', () => {
    expect(line([{ x: 5, y: 5 }])).toEqual({ path: [{ x: 5, y: 5 }], heads: [] });
  });

  it('trims a path used up by the cut to two copies of its first point', () => {
    expect(trimEnd([{ x: 0, y: 0 }, { x: 3, y: 0 }, { x: 5, y: 0 }], 10)).toEqual([{ x: 0, y: 0 }, { x: 0, y: 0 }]);
    expect(trimEnd([{ x: 0, y: 0 }, { x: 3, y: 0 }, { x: 5, y: 0 }], 3)).toEqual([{ x: 0, y: 0 }, { x: 2, y: 0 }]);
  });

  it('smooths a curve through its points with the end points kept', () => {
    const curve = lineGeometry({ mode: 'curve', points: [{ x: 0, y: 0 }, { x: 40, y: 40 }, { x: 80, y: 0 }], stroke: 2, arrow: false, startHead: 'none', endHead: 'none' });
    expect(curve.path[0]).toEqual({ x: 0, y: 0 });
    expect(curve.path.at(-1)!.x).toBeCloseTo(80);
    expect(curve.path).toHaveLength(1 + 15 + 15);
  });
});

describe('shape handles', () => {
  it('turns a circle resized wider into an ellipse and stops a resize at 8', () => {
    const circle = shape({ shape: 'circle', width: 50, height: 50 });
    expect(resizeTo(circle, 'e', { x: 200, y: 125 })).toMatchObject({ width: 100, shape: 'ellipse', radius: 0 });
    expect(resizeTo(circle, 'e', { x: 90, y: 125 })).toMatchObject({ width: 8, x: 100 });
    expect(resizeTo(circle, 'w', { x: 190, y: 125 })).toMatchObject({ width: 8, x: 142 });
  });

  it('grows a rotated shape away from its fixed side', () => {
    const turned = shape({ rotation: 90, width: 40, height: 40, x: 100, y: 100 });
    // Turned a quarter, the shape's own east edge faces down the stage.
    const grown = resizeTo(turned, 'e', { x: 120, y: 160 });
    expect(grown.width).toBeCloseTo(60);
    expect(grown.x + grown.width / 2).toBeCloseTo(120);
    expect(grown.y + grown.height / 2).toBeCloseTo(130);
  });

  it('limits a corner radius handle on a 40 by 100 shape to 20', () => {
    expect(radiusFrom(shape(), 'cnw', { x: 140, y: 160 })).toBe(20);
    expect(radiusFrom(shape(), 'cse', { x: 130, y: 190 })).toBe(10);
    expect(radiusHandleInset(shape({ radius: 4 }))).toEqual({ rx: 10, ry: 10 });
    expect(radiusHandleInset(shape({ radius: 60 }))).toEqual({ rx: 16, ry: 46 });
  });

  it.each([
    [0.2, { x: 360, y: 200 }],
    [30, { x: 500, y: 300 }],
  ])('a shape at %f degrees moved past the selection lands at %j', (rotation, corner) => {
    const moved = dragShape(shape({ rotation }), 'move', { x: 110, y: 110 }, { x: 510, y: 310 }, selection);
    expect({ x: moved.x, y: moved.y }).toEqual(corner);
  });

  it('cuts a resized upright box at the selection, keeping 8 by 8', () => {
    expect(keepResizedInside({ x: 390, y: -10, width: 40, height: 30 }, selection)).toEqual({ x: 390, y: 0, width: 10, height: 20 });
    expect(keepResizedInside({ x: 398, y: 0, width: 40, height: 30 }, selection)).toEqual({ x: 392, y: 0, width: 8, height: 30 });
  });
});

describe('step geometry', () => {
  const measure = (text: string) => text.length * 10;

  it('measures a badge of size 28 at scale 1', () => {
    const g = stepGeometry({ size: 28, face: 'fill', callout: 'ab', color: 'e15a4a', n: 1, series: 'decimal' }, 1, 'sans', measure);
    expect(g).toMatchObject({ diameter: 28, radius: 14, leader: 3, fontSize: 16, glyphStroke: 2, lineHeight: 20, hasText: true });
    // The widest line is 20, at least the font size: the box is 20 + 2 x 2 wide.
    expect(g).toMatchObject({ boxWidth: 24, boxHeight: 24, textLeft: 28, textTop: -13, lineEnd: 52, ink: '#fff' });
  });

  it('starts the leader at the plain face\'s half width and sizes the arrow from the badge', () => {
    expect(plainHalfWidth('12', 28)).toBe(Math.ceil((10 * 3.2 + 3.2) / 2));
    const g = stepGeometry({ size: 28, face: 'plain', callout: null, color: 'ffffff', n: 12, series: 'decimal' }, 1, 'sans', measure);
    expect(g.leaderStart).toBe(plainHalfWidth('12', 28));
    expect(g.ink).toBe('#1c1c1e');
    expect(stepArrow(28)).toEqual({ length: 32, gap: 6, head: 13, shaft: 19, half: 3, spread: 9 });
  });
});

describe('watermark placement', () => {
  const box = { x: 10, y: 20, width: 300, height: 200 };
  it.each([
    ['nw', { x: 26, y: 36 }],
    ['se', { x: 234, y: 184 }],
    ['c', { x: 130, y: 110 }],
    ['s', { x: 130, y: 184 }],
    ['ne', { x: 234, y: 36 }],
  ])('places %s at %j', (place, at) => expect(placeWatermark(place, box, 60, 20)).toEqual(at));
});

describe('drop-down menus on screen', () => {
  const bounds = { left: 0, top: 0, right: 1000, bottom: 800 };
  it.each([
    [{ left: 100, top: 100, right: 250, bottom: 300 }, { x: 0, y: 0 }],
    [{ left: -20, top: 100, right: 130, bottom: 300 }, { x: 28, y: 0 }],
    [{ left: 900, top: 700, right: 1050, bottom: 900 }, { x: -58, y: -108 }],
    [{ left: 2, top: 2, right: 1200, bottom: 10 }, { x: 6, y: 6 }],
  ])('shifts %j by %j', (box, shift) => expect(keepInside(box, bounds)).toEqual(shift));
});

describe('live payloads', () => {
  let previous: CanvasFactory;
  beforeEach(() => {
    previous = setCanvasFactory(fakeCanvasFactory().factory);
  });
  afterEach(() => {
    setCanvasFactory(previous);
  });
  const context = { scale: 1, selection, stageWidth: 800, stageHeight: 600 };

  it('gives a text its own raster without the shadow, and leaves marks without records out of the start list', () => {
    const text = { ...newText({ x: 5, y: 6 }, defaultToolOptions), text: 'a', shadow: true };
    expect(Object.keys(livePayload(text, context, () => undefined)!)).not.toContain('shadowPixels');
    const blank = newText({ x: 0, y: 0 }, defaultToolOptions);
    const step = newStep({ x: 9, y: 9 }, [], defaultToolOptions);
    expect(startPayloads([blank, step, text], context, () => undefined).map((entry) => entry.count)).toEqual([1, 1]);
  });

  it('reports a failed conversion and gives nothing', () => {
    setCanvasFactory(() => null);
    const reports: unknown[] = [];
    const step = { ...newStep({ x: 9, y: 9 }, [], defaultToolOptions), callout: 'x' };
    expect(livePayload(step, context, (failure) => reports.push(failure))).toBeNull();
    expect(reports).toHaveLength(1);
  });
});
