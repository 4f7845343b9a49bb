import { describe, expect, it } from 'vitest';
import type { Rect } from '../../views/capture/geometry';
import {
  applyChain,
  committed,
  initialGesture,
  levelChip,
  move,
  press,
  release,
  rememberClickCommit,
  stepLevel,
  type GestureState,
} from '../../views/capture/selection';

const windowA: Rect = { x: 100, y: 100, width: 300, height: 200 };
const windowB: Rect = { x: 500, y: 100, width: 200, height: 200 };
const targets = [windowA, windowB];

function pressAt(state: GestureState, x: number, y: number, now = 0, leftButton = true) {
  return press(state, { point: { x, y }, leftButton, targets, now, toolChosen: false });
}

describe('selection gestures', () => {
  it('commits a dragged rectangle and ignores travel below 4 px', () => {
    let state = pressAt(initialGesture(), 10, 10).state;
    state = move(state, { x: 12, y: 12 }).state;
    expect(state.selection).toBeNull();
    state = move(state, { x: 60, y: 40 }).state;
    expect(state.selection).toEqual({ x: 10, y: 10, width: 50, height: 30 });
    const step = release(state, { x: 70, y: 50 });
    expect(step.state.selection).toEqual({ x: 10, y: 10, width: 50, height: 30 });
    expect(step.effects).toEqual([{ kind: 'commit', region: { x: 10, y: 10, width: 50, height: 30 }, byClick: false }]);
  });

  it('treats a short drag as a click that commits the hovered window', () => {
    const pressed = pressAt(initialGesture(), 150, 150).state;
    expect(pressed.hovered).toEqual(windowA);
    const step = release(pressed, { x: 152, y: 151 });
    expect(step.state.selection).toEqual(windowA);
    expect(step.state.hovered).toBeNull();
    expect(step.effects).toEqual([{ kind: 'commit', region: windowA, byClick: true }]);
  });

  it('clears the selection for a click on nothing and for a thin drag', () => {
    const click = release(pressAt(initialGesture(), 5, 5).state, { x: 5, y: 5 });
    expect(click.state.selection).toBeNull();
    expect(click.effects).toEqual([]);
    const thin = release(move(pressAt(initialGesture(), 5, 5).state, { x: 50, y: 7 }).state, { x: 50, y: 7 });
    expect(thin.state.selection).toBeNull();
    expect(thin.effects).toEqual([]);
  });

  it('asks to snap on hover unless Shift holds a hovered target', () => {
    const free = move(initialGesture(), { x: 150, y: 150 });
    expect(free.effects.map((effect) => effect.kind)).toEqual(['loupe', 'snap']);
    const held: GestureState = { ...initialGesture(true), hovered: windowA };
    const locked = move(held, { x: 600, y: 150 });
    expect(locked.effects.map((effect) => effect.kind)).toEqual(['loupe']);
    expect(locked.state.hovered).toEqual(windowA);
    expect(move(committed(held), { x: 1, y: 1 }).effects).toEqual([]);
  });

  it('copies on a second press within 500 ms of a click commit, and not later', () => {
    let state = release(pressAt(initialGesture(), 150, 150).state, { x: 150, y: 150 }).state;
    state = rememberClickCommit(committed(state), windowA, 1000);
    expect(pressAt(state, 160, 160, 1499).effects).toEqual([{ kind: 'quick-copy', region: windowA }]);
    expect(pressAt(state, 160, 160, 1500).effects).toEqual([]);
    expect(pressAt(state, 160, 160, 1200, false).effects).toEqual([]);
    expect(pressAt(state, 900, 900, 1200).effects).toEqual([]);
  });
});

describe('element levels', () => {
  const inner: Rect = { x: 120, y: 120, width: 40, height: 20 };
  const middle: Rect = { x: 110, y: 110, width: 100, height: 60 };

  it('keeps the chosen level while the innermost element stays, else starts inside', () => {
    let state = applyChain(initialGesture(), windowA, [inner, middle, windowA]);
    expect(state.hovered).toEqual(inner);
    state = stepLevel(state, 'wrap');
    expect(state.hovered).toEqual(middle);
    const same = applyChain(state, windowA, [{ ...inner, x: 120.8 }, middle, windowA]);
    expect(same.chain.index).toBe(1);
    const other = applyChain(state, windowA, [{ ...inner, x: 130 }, windowA]);
    expect(other.chain.index).toBe(0);
    expect(applyChain(state, windowA, []).chain.levels).toEqual([windowA]);
  });

  it('steps wrap, outer and inner within the chain', () => {
    const state = applyChain(initialGesture(), windowA, [inner, middle, windowA]);
    const cases: [Parameters<typeof stepLevel>[1], number, number][] = [
      ['wrap', 2, 0],
      ['outer', 2, 2],
      ['outer', 0, 1],
      ['inner', 0, 0],
      ['inner', 2, 1],
    ];
    for (const [step, from, to] of cases) {
      const start = { ...state, chain: { ...state.chain, index: from } };
      expect(stepLevel(start, step).chain.index, `${step} from ${from}`).toBe(to);
    }
    expect(levelChip(state)).toEqual({ level: 1, count: 3 });
  });

  it('does not step a single level, a drag or a committed view', () => {
    const single = applyChain(initialGesture(), windowA, [windowA]);
    expect(stepLevel(single, 'wrap')).toBe(single);
    expect(levelChip(single)).toBeNull();
    const chain = applyChain(initialGesture(), windowA, [inner, windowA]);
    const dragging = { ...chain, dragStart: { x: 1, y: 1 } };
    expect(stepLevel(dragging, 'wrap')).toBe(dragging);
    const done = { ...chain, committed: true };
    expect(stepLevel(done, 'wrap')).toBe(done);
  });

  it('keeps the stepped level on press instead of taking the window under the pointer', () => {
    const chain = stepLevel(applyChain(initialGesture(), windowA, [inner, middle]), 'wrap');
    const step = release(pressAt(chain, 150, 150).state, { x: 150, y: 150 });
    expect(step.effects).toEqual([{ kind: 'commit', region: middle, byClick: true }]);
  });
});
