import { useEffect, useState } from 'react';
import { commands, hasShell, windowCommands, errorText } from '../shell/index.js';

export default function TitleBar({ onError }) {
  const [maximized, setMaximized] = useState(false);
  const [version, setVersion] = useState('');

  useEffect(() => {
    if (!hasShell()) return undefined;
    const sync = () =>
      windowCommands
        .isMaximized()
        .then((v) => setMaximized(!!v))
        .catch((err) => onError(`Could not read the window state: ${errorText(err)}`));
    sync();
    commands
      .appVersion()
      .then((v) => setVersion(String(v)))
      .catch((err) => onError(`Could not read the app version: ${errorText(err)}`));
    // Maximising by double-click or by the window manager also resizes the view.
    window.addEventListener('resize', sync);
    return () => window.removeEventListener('resize', sync);
  }, [onError]);

  const run = (action, after) => () => {
    action()
      .then(after)
      .catch((err) => onError(errorText(err)));
  };
  const refresh = () =>
    windowCommands
      .isMaximized()
      .then((v) => setMaximized(!!v))
      .catch((err) => onError(`Could not read the window state: ${errorText(err)}`));

  return (
    <header className="titlebar">
      {/* Only this strip carries the drag attribute, so a press on a button never starts a move. */}
      <div className="titlebar-drag" data-velloscape-drag-region>
        <svg className="titlebar-logo" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
          <path d="M7 4v16M17 4v16M3 8h4m10 0h4M3 12h18M3 16h4m10 0h4M4 20h16a1 1 0 001-1V5a1 1 0 00-1-1H4a1 1 0 00-1 1v14a1 1 0 001 1z" />
        </svg>
        <span className="titlebar-name">Velloscape</span>
        {version && <span className="titlebar-version">v{version}</span>}
      </div>
      <div className="titlebar-buttons">
        <button type="button" id="window-minimize" className="titlebar-button" aria-label="Minimize" title="Minimize" onClick={run(windowCommands.minimize)}>
          <svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2 6h8" /></svg>
        </button>
        <button type="button" id="window-maximize" className="titlebar-button" aria-label="Maximize" aria-pressed={maximized} title={maximized ? 'Restore' : 'Maximize'} onClick={run(windowCommands.toggleMaximize, refresh)}>
          {maximized ? (
            <svg viewBox="0 0 12 12" aria-hidden="true"><path d="M3.5 4.5h5v5h-5zM5 3h4.5v4.5" /></svg>
          ) : (
            <svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.5 2.5h7v7h-7z" /></svg>
          )}
        </button>
        <button type="button" id="window-close" className="titlebar-button titlebar-close" aria-label="Close" title="Close" onClick={run(windowCommands.close)}>
          <svg viewBox="0 0 12 12" aria-hidden="true"><path d="M3 3l6 6M9 3l-6 6" /></svg>
        </button>
      </div>
    </header>
  );
}
