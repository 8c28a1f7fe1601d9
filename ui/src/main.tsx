import { render } from 'preact';
import '@fontsource-variable/manrope';
import './styles/app.css';
import { bridge } from './app';
import { Root } from './Root';
import { DebugConsoleView } from './screens/debug/DebugConsoleView';

performance.mark('vellora:script-start');

const isConsoleWindow = bridge.getCurrentWindowLabel() === 'debug-console';
document.documentElement.dataset.window = isConsoleWindow ? 'debug-console' : 'main';

render(isConsoleWindow ? <DebugConsoleView /> : <Root />, document.getElementById('app')!);

// First frame painted after the first render: read by the UI benchmark.
requestAnimationFrame(() => performance.mark('vellora:first-render'));
