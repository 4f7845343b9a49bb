import { describe, expect, it } from 'vitest';
import { windowLabelPrefixes, windowLabels } from '../../runtime/labels';
import { viewForLabel } from '../../shell/ViewRoot';

describe('window label table', () => {
  it('gives every window of the table a view, and an item window one for any id', () => {
    const labels = [
      ...Object.values(windowLabels),
      ...Object.values(windowLabelPrefixes).flatMap((prefix) => [prefix, `${prefix}42`]),
    ];
    expect(labels.filter((label) => viewForLabel(label) === null)).toEqual([]);
  });
});
