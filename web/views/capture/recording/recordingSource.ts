// Where the player reads the finished recording from: the file protocol's own
// address, which answers range requests, so the player streams the file and
// seeks in it instead of the page holding the whole recording (gigabytes for
// an hour) in its memory. Outside the host the path is used as it is.

import { convertFileSrc, inHost } from '../../../runtime/bridge';

/** The player's address for the recording at `path`; null without a path. */
export function recordingSource(path: string | null): string | null {
  if (!path) return null;
  return inHost() ? convertFileSrc(path) : path;
}
