// The small line icons of the welcome tour.

import type { ReactElement } from 'react';

function Icon({ children, size = 14 }: { children: ReactElement | ReactElement[]; size?: number }): ReactElement {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

export const CaptureIcon = (): ReactElement => (
  <Icon>
    <path d="M2 5V2h3M11 2h3v3M14 11v3h-3M5 14H2v-3" />
  </Icon>
);
export const PinIcon = (): ReactElement => (
  <Icon>
    <path d="M6 2h4l-.5 4 2.5 2.5H4L6.5 6zM8 8.5V14" />
  </Icon>
);
export const PencilIcon = (): ReactElement => (
  <Icon>
    <path d="M10.5 2.5l3 3L6 13H3v-3z" />
  </Icon>
);
export const BookIcon = (): ReactElement => (
  <Icon size={18}>
    <path d="M2.5 3h4A1.5 1.5 0 0 1 8 4.5V14a1.5 1.5 0 0 0-1.5-1.5h-4zM13.5 3h-4A1.5 1.5 0 0 0 8 4.5V14a1.5 1.5 0 0 1 1.5-1.5h4z" />
  </Icon>
);
export const PlayIcon = (): ReactElement => (
  <Icon size={12}>
    <path d="M5 3.5v9l7-4.5z" fill="currentColor" />
  </Icon>
);
export const PauseIcon = (): ReactElement => (
  <Icon size={12}>
    <path d="M5 3.5v9M11 3.5v9" />
  </Icon>
);
export const ReplayIcon = (): ReactElement => (
  <Icon size={12}>
    <path d="M3 8a5 5 0 1 0 1.5-3.5M3 2.5v2.5h2.5" />
  </Icon>
);
export const TrayGlyph = (): ReactElement => (
  <Icon size={12}>
    <path d="M3 5V3h2M11 3h2v2M13 11v2h-2M5 13H3v-2" />
  </Icon>
);
