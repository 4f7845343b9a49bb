// The recording controls' icons, on the capture toolbar's 16 x 16 view box.

import type { ReactElement } from 'react';

const drawings = {
  dot: <circle className="rec-fill" cx="8" cy="8" r="4.5" />,
  stop: <rect className="rec-fill" x="4" y="4" width="8" height="8" rx="2" />,
  pause: <path d="M5.5 4 V12 M10.5 4 V12" />,
  play: <path className="ink-fill" d="M5 3.5 L12.5 8 L5 12.5 Z" />,
  speaker: <path d="M2.5 6 H5 L8.5 3 V13 L5 10 H2.5 Z M11 5.5 A3.5 3.5 0 0 1 11 10.5" />,
  move: <path d="M8 2 V14 M2 8 H14 M6 4 L8 2 L10 4 M6 12 L8 14 L10 12 M4 6 L2 8 L4 10 M12 6 L14 8 L12 10" />,
  retake: <path d="M12.5 8 A4.5 4.5 0 1 1 11 4.6 M11.5 2 V5 H8.5" />,
} as const;

export type RecordIconName = keyof typeof drawings;

export function RecordIcon({ name }: { name: RecordIconName }): ReactElement {
  return (
    <svg className="icon" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      {drawings[name]}
    </svg>
  );
}
