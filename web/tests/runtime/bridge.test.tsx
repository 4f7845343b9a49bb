import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentLabel, invoke, useHostEvent } from '../../runtime/bridge';
import { createFakeBridge, removeBridge, settle } from '../support/fake-bridge';
import { render } from '../support/render';

afterEach(removeBridge);

describe('bridge wrappers', () => {
  it('pass named arguments through and reject outside the host', async () => {
    await expect(invoke('get_language')).rejects.toThrow('not available outside the host');
    expect(currentLabel()).toBe('');
    const host = createFakeBridge({ label: 'pin-2', commands: { get_language: () => ({ language: 'en' }) } });
    host.install();
    await invoke('get_language');
    await expect(invoke('set_language', { id: 'en' })).rejects.toBe('Command set_language not found');
    expect(host.calls).toEqual([
      { command: 'get_language', args: {} },
      { command: 'set_language', args: { id: 'en' } },
    ]);
    expect(currentLabel()).toBe('pin-2');
  });

  it('useHostEvent listens while mounted, even when unmounted before the subscription lands', async () => {
    const host = createFakeBridge();
    host.install();
    const seen = vi.fn();
    const Probe = () => {
      useHostEvent('capture-began', (event) => seen(event.payload));
      return null;
    };
    const early = render(<Probe />);
    early.unmount();
    const view = render(<Probe />);
    await settle();
    expect(host.listenerCount('capture-began')).toBe(1);
    host.deliver('capture-began', 7);
    view.unmount();
    host.deliver('capture-began', 8);
    expect(seen.mock.calls).toEqual([[7]]);
    expect(host.listenerCount('capture-began')).toBe(0);
  });
});
