import { afterEach, describe, expect, it, vi } from 'vitest';
import { PRESS_WAIT_LIMIT_MS, watchPointerOrder } from '../../views/capture/pointerOrder';
import { createFakeBridge, removeBridge } from '../support/fake-bridge';

function pointer(type: string, button: number, pointerType = 'mouse'): void {
  const event = new MouseEvent(type, { bubbles: true, button });
  Object.defineProperty(event, 'pointerType', { value: pointerType });
  window.dispatchEvent(event);
}

function hostHandedOut(changes: number): void {
  createFakeBridge({ commands: { primary_button_changes: () => ({ changes }) } }).install();
}

afterEach(() => {
  vi.useRealTimers();
  removeBridge();
});

describe('keys after the presses before them', () => {
  it('counts presses, releases and chord moves of the primary button, and nothing else', async () => {
    hostHandedOut(3);
    const order = watchPointerOrder(window);
    let settled = false;
    void order.settled().then(() => (settled = true));
    pointer('pointerdown', 0);
    pointer('pointermove', -1); // a plain move
    pointer('pointerdown', 2); // another button
    pointer('pointerup', 0, 'touch');
    pointer('pointerup', 0);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(settled).toBe(false);
    pointer('pointermove', 0); // the primary button changes in a chord
    await vi.waitFor(() => expect(settled).toBe(true));
    order.dispose();
  });

  it('lets the key go after the wait limit when a press never reaches the page', async () => {
    hostHandedOut(1);
    const order = watchPointerOrder(window);
    vi.useFakeTimers();
    let settled = false;
    void order.settled().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(PRESS_WAIT_LIMIT_MS - 10);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(20);
    expect(settled).toBe(true);
    order.dispose();
  });

  it('lets the key go at once when the page has seen every press, or the host cannot say', async () => {
    const order = watchPointerOrder(window);
    pointer('pointerdown', 0);
    vi.useFakeTimers();
    const hosts: Record<string, () => unknown>[] = [{ primary_button_changes: () => ({ changes: 1 }) }, {}];
    for (const commands of hosts) {
      removeBridge();
      createFakeBridge({ commands }).install();
      let settled = false;
      void order.settled().then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).toBe(true);
    }
    order.dispose();
  });
});
