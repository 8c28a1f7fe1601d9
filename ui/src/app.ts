// The page's single bridge and single store, bound to the transport that the
// desktop program installed.
import { createBridge } from './bridge/bridge';
import { pageTransport } from './bridge/transport';
import { createLauncherStore, type LauncherStore } from './store/launcher';
import { useStoreSlice } from './store/useStore';

export const bridge = createBridge(pageTransport());
export const launcherStore = createLauncherStore(bridge);

export function useLauncher<T>(selector: (state: LauncherStore) => T): T {
  return useStoreSlice(launcherStore, selector);
}

export const actions = (): LauncherStore => launcherStore.getState();
