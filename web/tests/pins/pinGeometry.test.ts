import { describe, expect, it } from 'vitest';
import {
  createWheelGate,
  dragStarted,
  edgeZone,
  glowShadow,
  handleWindowSize,
  inEdgeZone,
  isTurned,
  menuPosition,
  pictureTransform,
  readMetrics,
  wheelDelta,
} from '../../views/pins/pinGeometry';

describe('pin view rules', () => {
  it.each([
    [100, 60, 12, 21],
    [324, 224, 12, 22],
    [30, 30, 12, 13.5],
    [324, 224, 0, 10],
  ])('the edge zone of a %ix%i window with glow %i is %f', (width, height, glow, zone) => {
    expect(edgeZone(glow, width, height)).toBe(zone);
  });

  it('tucks on a double click 5 pixels inside the edge and resets in the middle', () => {
    expect(inEdgeZone(5, 100, 12, 324, 224)).toBe(true);
    expect(inEdgeZone(319, 100, 12, 324, 224)).toBe(true);
    expect(inEdgeZone(162, 112, 12, 324, 224)).toBe(false);
  });

  it.each([
    [10, 10, 300, 300, { left: 10, top: 10 }],
    [250, 10, 300, 300, { left: 82, top: 10 }],
    [100, 250, 300, 300, { left: 100, top: 26 }],
    [100, 100, 150, 150, { left: 4, top: 4 }],
  ])('opens the menu for a click at (%i, %i) in %ix%i at %j', (x, y, w, h, expected) => {
    expect(menuPosition(x, y, w, h)).toEqual(expected);
  });

  it('turns the wheel into one step either way and drops requests within 60 ms', () => {
    expect(wheelDelta(-3)).toBe(1);
    expect(wheelDelta(120)).toBe(-1);
    expect(wheelDelta(0)).toBe(0);
    const gate = createWheelGate();
    expect([gate(1000), gate(1030), gate(1059), gate(1060), gate(1100)]).toEqual([true, false, false, true, false]);
  });

  it('starts a drag at 3 pixels along one axis', () => {
    expect(dragStarted(2, 2)).toBe(false);
    expect(dragStarted(-2, 2.9)).toBe(false);
    expect(dragStarted(3, 0)).toBe(true);
    expect(dragStarted(0, -3)).toBe(true);
  });

  it.each([
    [78.5, null],
    [79.2, { width: 92, height: 44 }],
    [Number.NaN, null],
    [200.2, { width: 213, height: 44 }],
    [600, { width: 480, height: 44 }],
  ])('sizes the handle window for a button %f wide', (width, expected) => {
    expect(handleWindowSize(width)).toEqual(expected);
  });

  it('reads metrics and writes the transform in the fixed order', () => {
    const metrics = readMetrics({ width: 300, height: 200, scale: 2, opacity: 0.5, clickThrough: true, flipX: true,
      flipY: false, rotate: 90, glow: 12 });
    expect(metrics).not.toBeNull();
    expect(pictureTransform(metrics!)).toBe('translate(-50%, -50%) scale(2) scale(-1, 1) rotate(90deg)');
    expect(isTurned(metrics!)).toBe(true);
    expect(isTurned({ rotate: 0, flipX: false, flipY: false })).toBe(false);
    expect(readMetrics(null)).toBeNull();
    expect(readMetrics({ width: '3' })).toBeNull();
  });

  // The glow is the picture's shadow and the picture's transform zooms it: its lengths shrink by the
  // zoom so that the ring stays 1 pixel and the haze 9 in the window's 12-pixel band.
  it.each([
    [1, '0 0 0 1px #3388fff2, 0 0 9px 2px #3388ffb3'],
    [2, '0 0 0 0.5px #3388fff2, 0 0 4.5px 1px #3388ffb3'],
    [0.25, '0 0 0 4px #3388fff2, 0 0 36px 8px #3388ffb3'],
    [0, '0 0 0 1px #3388fff2, 0 0 9px 2px #3388ffb3'],
  ])('keeps the glow the same in the window at zoom %f', (scale, shadow) => {
    expect(glowShadow(scale)).toBe(shadow);
  });
});
