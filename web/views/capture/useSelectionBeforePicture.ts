// Until the page has painted its own copy of the frozen picture, the window shows that picture shaded
// beneath the page. Meanwhile the page asks the host to show the selection clear in it, so the frame
// the user drags follows the hand from the first move rather than once the picture has arrived (a
// full-screen picture takes the page hundreds of milliseconds to fetch and paint).

import { useEffect, useRef } from 'react';
import { inHost, invoke } from '../../runtime/bridge';
import { pageGeneration } from './generation';
import type { Rect } from './geometry';
import { ignoreFailure } from './hostCalls';

/** `waiting`: the capture's picture is not painted in the page yet. */
export function useSelectionBeforePicture(waiting: boolean, region: Rect | null): void {
  // Whether the host shows a clear part that a later word must take back.
  const shown = useRef(false);
  const wanted = waiting ? region : null;
  useEffect(() => {
    if (!inHost() || (!wanted && !shown.current)) return;
    shown.current = wanted !== null;
    const generation = pageGeneration();
    ignoreFailure(invoke('show_selection_clear', wanted ? { generation, region: wanted } : { generation }));
  }, [wanted?.x, wanted?.y, wanted?.width, wanted?.height]);
}
