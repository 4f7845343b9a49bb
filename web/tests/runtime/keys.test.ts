import { describe, expect, it } from 'vitest';
import { bindingLabels, clickThroughKeyLabel, detectMac, isMac, joinKeys, keyLabel } from '../../runtime/keys';

describe('key names', () => {
  it('uses the word forms off a Mac', () => {
    expect(isMac).toBe(false);
    expect([clickThroughKeyLabel, joinKeys(['Alt', '1']), keyLabel(' CmdOrCtrl '), keyLabel('option'), keyLabel('f4')]).toEqual([
      'Ctrl+Shift+F4',
      'Alt+1',
      'Ctrl',
      'Alt',
      'F4',
    ]);
  });

  it.each([
    ['ctrl + shift + a', ['Ctrl', 'Shift', 'A']],
    ['Ctrl++', ['Ctrl']],
    ['Alt+1', ['Alt', '1']],
    ['  ', []],
  ])('shows %j as %j', (binding, labels) => {
    expect(bindingLabels(binding)).toEqual(labels);
  });

  it.each([
    ['MacIntel', '', true],
    ['', 'Mozilla/5.0 (iPad; CPU OS 17_0)', true],
    ['Linux x86_64', 'Mozilla/5.0 (Macintosh)', false],
    ['Win32', '', false],
  ])('detects a Mac from platform %j and agent %j', (platform, agent, expected) => {
    expect(detectMac(platform, agent)).toBe(expected);
  });
});
