// Where the player reads the finished recording from. The web view's media
// player takes only blob, data, file and http(s) addresses, not the shell's
// file protocol, so the recording is read whole through the file protocol
// (which keeps its scope check) and handed to the player as a blob. Outside
// the host the path is used as it is.

import { useEffect, useState } from 'react';
import { convertFileSrc, inHost } from '../../../runtime/bridge';

export interface SourceLoader {
  fetch(address: string): Promise<Blob>;
  objectUrl(blob: Blob): string;
  revoke(url: string): void;
}

const browserLoader: SourceLoader = {
  fetch: async (address) => {
    const reply = await fetch(address);
    if (!reply.ok) throw new Error(`The recording could not be read (${reply.status}).`);
    return reply.blob();
  },
  objectUrl: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

/** The player's address for the recording at `path`, once it is readable; null before, or without a path. */
export function useRecordingSource(path: string | null, onFailure: (failure: unknown) => void, loader: SourceLoader = browserLoader): string | null {
  const [source, setSource] = useState<string | null>(null);
  useEffect(() => {
    setSource(null);
    if (!path) return undefined;
    if (!inHost()) {
      setSource(path);
      return undefined;
    }
    let current = true;
    let made: string | null = null;
    loader.fetch(convertFileSrc(path)).then(
      (blob) => {
        if (!current) return;
        made = loader.objectUrl(blob);
        setSource(made);
      },
      (failure: unknown) => {
        if (current) onFailure(failure);
      },
    );
    // A new recording or the view's end lets the blob go.
    return () => {
      current = false;
      if (made) loader.revoke(made);
    };
    // Only a new path starts a new load; the failure callback of that render is the one told.
  }, [path, loader]);
  return source;
}
