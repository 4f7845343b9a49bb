// Views that float over the desktop (pins and their companions) need the
// whole page transparent, whatever inline background anything else has set.

import { useLayoutEffect } from 'react';

export function useTransparentBackground(): void {
  // A layout effect, so the change lands before the view's first paint.
  useLayoutEffect(() => {
    const elements = [document.documentElement, document.body];
    const previous = elements.map((element) => element.style.background);
    for (const element of elements) element.style.background = 'transparent';
    return () => {
      // Assigning the remembered text restores it exactly; an empty one removes the property again.
      elements.forEach((element, index) => {
        element.style.background = previous[index] ?? '';
      });
    };
  }, []);
}
