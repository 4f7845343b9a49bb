// Selecting text on the quick layer by the recognised lines rather than by
// the browser's own hit testing: the lines are transparent, stretched text laid
// over the picture, so a press between or beside them must still land in the
// line it is nearest to, as selecting on the picture itself would.

/** A line's box in window coordinates. */
export interface LineBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A caret: a node and an offset in it, as a DOM selection takes them. */
export interface Caret {
  node: Node;
  offset: number;
}

/**
 * The index of the line box nearest to (x, y), or -1 without boxes. The
 * distance to a box is zero inside it; the vertical part counts twice, so a
 * press beside a line prefers that line to the one above or below.
 */
export function nearestLine(boxes: readonly LineBox[], x: number, y: number): number {
  let best = -1;
  let bestDistance = Infinity;
  boxes.forEach((box, index) => {
    const dx = Math.max(box.left - x, 0, x - (box.left + box.width));
    const dy = Math.max(box.top - y, 0, y - (box.top + box.height));
    const distance = dx * dx + 4 * dy * dy;
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

/** The pointer's x clamped into the box, half a pixel inside either edge (the middle of a box narrower than that). */
export function caretX(box: LineBox, x: number): number {
  const low = box.left + 0.5;
  const high = box.left + box.width - 0.5;
  if (low > high) return box.left + box.width / 2;
  return Math.min(Math.max(x, low), high);
}

type CaretLookup = (x: number, y: number) => Caret | null;

/** The platform's caret at a point: WebKit's caretRangeFromPoint, else the standard caretPositionFromPoint. */
const platformCaret: CaretLookup = (x, y) => {
  const doc = document as Document & {
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
  };
  if (typeof doc.caretRangeFromPoint === 'function') {
    const range = doc.caretRangeFromPoint(x, y);
    return range ? { node: range.startContainer, offset: range.startOffset } : null;
  }
  if (typeof doc.caretPositionFromPoint === 'function') {
    const position = doc.caretPositionFromPoint(x, y);
    return position ? { node: position.offsetNode, offset: position.offset } : null;
  }
  return null;
};

function lineElements(layer: HTMLElement): HTMLElement[] {
  return Array.from(layer.querySelectorAll<HTMLElement>('.ocr-line'));
}

function boxOf(element: HTMLElement): LineBox {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
}

/** The line element nearest to a point in window coordinates. */
export function nearestLineElement(layer: HTMLElement, x: number, y: number): HTMLElement | null {
  const lines = lineElements(layer);
  const index = nearestLine(lines.map(boxOf), x, y);
  return lines[index] ?? null;
}

/**
 * The caret for a press at (x, y): in the nearest line, at the clamped x on
 * its vertical centre; where the platform gives no caret inside that line, the
 * start of its text for an x in its left half, else its end.
 */
export function caretNear(layer: HTMLElement, x: number, y: number, lookup: CaretLookup = platformCaret): Caret | null {
  const line = nearestLineElement(layer, x, y);
  if (!line) return null;
  const box = boxOf(line);
  const at = caretX(box, x);
  const hit = lookup(at, box.top + box.height / 2);
  // Only a caret in the line's text counts: past the end of the stretched text the platform may answer
  // with a place on the line's box itself, which can be before the text.
  if (hit && hit.node.nodeType === Node.TEXT_NODE && line.contains(hit.node)) return hit;
  const text = line.querySelector('span')?.firstChild ?? null;
  const left = at < box.left + box.width / 2;
  if (text) return { node: text, offset: left ? 0 : (text.textContent ?? '').length };
  return { node: line, offset: left ? 0 : line.childNodes.length };
}

function selectContents(node: Node): void {
  const range = document.createRange();
  range.selectNodeContents(node);
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
}

/** A triple click selects the whole layer. */
export function selectLayer(layer: HTMLElement): void {
  selectContents(layer);
}

/** A double click selects the whole line nearest to the pointer. */
export function selectLineAt(layer: HTMLElement, x: number, y: number): void {
  const line = nearestLineElement(layer, x, y);
  if (line) selectContents(line);
}

/** A press puts a collapsed selection at the nearest caret. */
export function collapseAt(layer: HTMLElement, x: number, y: number, lookup?: CaretLookup): void {
  const caret = caretNear(layer, x, y, lookup);
  if (caret) window.getSelection()?.collapse(caret.node, caret.offset);
}

/** A move while the button is held extends the selection to the nearest caret. */
export function extendTo(layer: HTMLElement, x: number, y: number, lookup?: CaretLookup): void {
  const caret = caretNear(layer, x, y, lookup);
  const selection = window.getSelection();
  if (caret && selection && selection.rangeCount > 0) selection.extend(caret.node, caret.offset);
}
