import { afterEach, describe, expect, it } from 'vitest';
import type { Rect } from '../../views/capture/geometry';
import { SelectionFrame } from '../../views/capture/StageParts';
import { render, type Rendered } from '../support/render';

let shown: Rendered | undefined;
afterEach(() => {
  shown?.unmount();
  shown = undefined;
});

function boxes(region: Rect, outside: boolean, shade: boolean): Rect[] {
  shown = render(<SelectionFrame region={region} outside={outside} hidden={false} shade={shade} />);
  return [...shown.container.querySelectorAll<HTMLElement>('div')].map((div) => ({
    x: parseFloat(div.style.left),
    y: parseFloat(div.style.top),
    width: parseFloat(div.style.width),
    height: parseFloat(div.style.height),
  }));
}

const holds = (box: Rect, x: number, y: number): boolean =>
  x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;

// Each pixel of the frame's outer box: how many of the drawn boxes hold it.
function coverage(drawn: Rect[], outer: Rect): number[][] {
  const rows: number[][] = [];
  for (let y = outer.y; y < outer.y + outer.height; y += 1) {
    const row: number[] = [];
    for (let x = outer.x; x < outer.x + outer.width; x += 1) row.push(drawn.filter((box) => holds(box, x, y)).length);
    rows.push(row);
  }
  return rows;
}

describe('SelectionFrame', () => {
  const region = { x: 20, y: 10, width: 30, height: 16 };

  it('is one box round the region when it shades the screen', () => {
    expect(boxes(region, true, true)).toEqual([{ x: 16, y: 6, width: 38, height: 24 }]);
    expect(shown?.container.querySelector('.selection.shaded')).not.toBeNull();
  });

  // Unshaded, the web view would composite a box the size of the region whole; edges cover only the
  // frame's own four pixels, each pixel once.
  it.each([
    ['outside the region', true, { x: 16, y: 6, width: 38, height: 24 }, { x: 20, y: 10, width: 30, height: 16 }],
    ['inside the region', false, { x: 20, y: 10, width: 30, height: 16 }, { x: 24, y: 14, width: 22, height: 8 }],
  ])('is four edges %s, leaving the middle bare', (_name, outside, outer, middle) => {
    const drawn = boxes(region, outside, false);
    expect(drawn).toHaveLength(4);
    coverage(drawn, outer).forEach((row, dy) =>
      row.forEach((count, dx) => expect(count).toBe(holds(middle, outer.x + dx, outer.y + dy) ? 0 : 1)),
    );
  });

  it('is solid when the region is thinner than two edges', () => {
    const thin = { x: 0, y: 0, width: 30, height: 6 };
    coverage(boxes(thin, false, false), thin).forEach((row) => row.forEach((count) => expect(count).toBeGreaterThan(0)));
  });
});
