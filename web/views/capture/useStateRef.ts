// State that replies and listeners read as it is now, not as it was in the
// render that created them: the value for this render, a reader of the latest
// value, and a setter that updates both at once.

import { useRef, useState } from 'react';

export function useStateRef<T>(initial: T | (() => T)): [T, () => T, (next: T) => void] {
  const [value, setValue] = useState(initial);
  const latest = useRef(value);
  const set = (next: T): void => {
    latest.current = next;
    setValue(() => next);
  };
  return [value, () => latest.current, set];
}
