import { useEffect, useReducer, useRef } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';

/**
 * Reads a slice of a vanilla store and re-renders when that slice changes
 * (compared with Object.is, so selectors should return stored values, not
 * fresh objects).
 */
export function useStoreSlice<S, T>(store: StoreApi<S>, selector: (state: S) => T): T {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const selectorRef = useRef(selector);
  selectorRef.current = selector;
  const value = selector(store.getState());
  const valueRef = useRef(value);
  valueRef.current = value;

  useEffect(() => {
    const check = () => {
      if (!Object.is(selectorRef.current(store.getState()), valueRef.current)) rerender(0);
    };
    check(); // the store may have changed between render and subscription
    return store.subscribe(check);
  }, [store]);

  return value;
}
