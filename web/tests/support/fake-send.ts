// A host call answered by the test: the answers stand in for the host's, so they are taken as the replies
// the host's table declares. Whether the host really sends such replies is checked on the host's side.

import type { HostSend } from '../../runtime/commands';

export function fakeSend(answer: (command: string, args: Record<string, unknown>) => Promise<unknown>): HostSend {
  return answer as HostSend;
}
