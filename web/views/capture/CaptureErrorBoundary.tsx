// Keeps a render failure of the capture overlay from emptying the window's
// whole tree: after a failure it shows nothing in the view's place and tells
// the host once per capture, which then closes the overlay. The next
// "capture-began" clears the failure and renders the view again.

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { inHost, invoke, listen, type Unlisten } from '../../runtime/bridge';
import { adoptGeneration, pageGeneration } from './generation';

interface CaptureErrorBoundaryProps {
  children?: ReactNode;
}

interface CaptureErrorBoundaryState {
  failed: boolean;
}

export function errorKind(error: unknown): string {
  return error instanceof Error ? error.name : 'unknown';
}

export class CaptureErrorBoundary extends Component<CaptureErrorBoundaryProps, CaptureErrorBoundaryState> {
  override state: CaptureErrorBoundaryState = { failed: false };
  private reported = false;
  private unlisten: Unlisten | undefined;
  private mounted = false;

  static getDerivedStateFromError(): CaptureErrorBoundaryState {
    return { failed: true };
  }

  override componentDidMount(): void {
    this.mounted = true;
    if (!inHost()) return;
    listen('capture-began', (event) => {
      adoptGeneration(event.payload);
      this.reported = false;
      this.setState({ failed: false });
    }).then(
      (stop) => {
        if (this.mounted) this.unlisten = stop;
        else stop();
      },
      () => undefined,
    );
  }

  override componentWillUnmount(): void {
    this.mounted = false;
    this.unlisten?.();
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    if (this.reported || !inHost()) return;
    this.reported = true;
    invoke('capture_render_failed', { generation: pageGeneration(), phase: 'render', kind: errorKind(error) }).catch(
      () => undefined,
    );
  }

  override render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
