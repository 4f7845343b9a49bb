// The capture generation the page last saw. The host counts captures; the page
// carries the number back with the requests that must not touch a newer
// capture (revealing the overlay, reporting a failed render) and drops replies
// that arrive after it changed. One value per page, shared by the view and its
// error boundary.

import { readNumber } from './geometry';

let generation = 0;

export function pageGeneration(): number {
  return generation;
}

/**
 * Stores a reply or payload when it converts to a number above the one seen; anything else leaves the
 * value alone. The host's count only grows, and an answer it read before a capture began can reach the
 * page after that capture's own events: taken as it came, it would carry the page back to a capture
 * that is over, whose reveal the host refuses.
 */
export function adoptGeneration(value: unknown): void {
  const number = readNumber(value);
  if (number !== null && number > generation) generation = number;
}

/** Tests start each case from a page that has seen no capture. */
export function resetGenerationForTests(): void {
  generation = 0;
}
