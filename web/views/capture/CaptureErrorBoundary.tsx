// Keeps a render failure of the capture overlay from emptying the window's
// whole tree: after a failure it shows nothing in the view's place. Reporting
// the failure to the host and re-arming on the next capture come with the
// capture subsystem, which owns the capture generation they need.

import { Component, type ReactNode } from 'react';

interface CaptureErrorBoundaryProps {
  children?: ReactNode;
}

interface CaptureErrorBoundaryState {
  failed: boolean;
}

export class CaptureErrorBoundary extends Component<CaptureErrorBoundaryProps, CaptureErrorBoundaryState> {
  override state: CaptureErrorBoundaryState = { failed: false };

  static getDerivedStateFromError(): CaptureErrorBoundaryState {
    return { failed: true };
  }

  override render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
