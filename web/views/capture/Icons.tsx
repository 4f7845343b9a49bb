// The stroked icons of the capture toolbar and its chips, on a 16 x 16 view box.

import type { ReactElement, ReactNode } from 'react';

function Icon({ children, className = 'icon' }: { children: ReactNode; className?: string }): ReactElement {
  return (
    <svg className={className} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      {children}
    </svg>
  );
}

export const iconPaths = {
  collapse: <path d="M10.5 3.5 L6 8 L10.5 12.5" />,
  expand: <path d="M5.5 3.5 L10 8 L5.5 12.5" />,
  copy: (
    <g transform="translate(-0.16 -0.16) scale(1.02)">
      <rect x="5" y="5" width="8" height="8" />
      <path d="M3 11 V3 H11" />
    </g>
  ),
  pin: (
    <g transform="translate(-0.72 -0.16) scale(1.09 1.03)">
      <path d="M5.5 2.5h5M6.8 2.5v3.6L4.8 8.4c-.4.5-.1 1.1.5 1.1h5.4c.6 0 .9-.6.5-1.1L9.2 6.1V2.5M8 9.5v4" />
    </g>
  ),
  save: (
    <g transform="translate(-0.48 -0.4) scale(1.06 1.05)">
      <path d="M3 13 H13 M8 3 V10 M5 8 L8 11 L11 8" />
    </g>
  ),
  close: (
    <g transform="translate(0.72 0.72) scale(0.91)">
      <path d="M4 4 L12 12 M12 4 L4 12" />
    </g>
  ),
  // The tools below have no drawing of their own yet; these plain marks keep the buttons recognisable.
  rect: <rect x="3" y="4" width="10" height="8" rx="1" />,
  pen: <path d="M3 13 L4 10 L11 3 L13 5 L6 12 Z" />,
  arrow: <path d="M3 13 L13 3 M8 3 H13 V8" />,
  step: (
    <g>
      <circle cx="8" cy="8" r="5" />
      <path d="M7 6 L8.5 5 V11" />
    </g>
  ),
  text: <path d="M3.5 4 H12.5 M8 4 V13" />,
  cover: <path d="M3 3 H13 V13 H3 Z M3 8 H13 M8 3 V13" />,
  erase: <path d="M6 13 H13 M3.5 10.5 L9.5 4.5 L12.5 7.5 L7.5 12.5 H5.5 Z" />,
  undo: <path d="M5 4 L2.5 6.5 L5 9 M2.5 6.5 H10 A3 3 0 0 1 10 12.5 H7" />,
  redo: <path d="M11 4 L13.5 6.5 L11 9 M13.5 6.5 H6 A3 3 0 0 0 6 12.5 H9" />,
  recognize: <path d="M3 5 V3 H5 M11 3 H13 V5 M13 11 V13 H11 M5 13 H3 V11 M5.5 6 H10.5 M8 6 V10.5" />,
  long: <path d="M4 2.5 H12 V13.5 H4 Z M6 6 L8 4 L10 6 M6 10 L8 12 L10 10" />,
  record: (
    <g>
      <rect x="2" y="5" width="9" height="7" rx="1.5" />
      <path d="M11 7.5 L14 5.8 V11.2 L11 9.5" />
      <circle className="icon-dot" cx="4.5" cy="3.5" r="1.3" />
    </g>
  ),
} as const;

export type IconName = keyof typeof iconPaths;

export function ToolIcon({ name, className }: { name: IconName; className?: string }): ReactElement {
  return <Icon className={className}>{iconPaths[name]}</Icon>;
}
