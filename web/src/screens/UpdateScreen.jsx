import { useEffect, useState } from 'react';
import { commands, errorText, listen } from '../shell/index.js';

function fileNameOf(url) {
  try {
    const last = new URL(url).pathname.split('/').filter(Boolean).pop();
    return last ? decodeURIComponent(last) : '';
  } catch {
    return '';
  }
}

export default function UpdateScreen() {
  const [url, setUrl] = useState('');
  const [filename, setFilename] = useState('');
  const [nameTouched, setNameTouched] = useState(false);
  const [progress, setProgress] = useState(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let unlisten = () => {};
    let cancelled = false;
    listen('update-progress', (event) => {
      const pct = Number(event.payload);
      if (Number.isFinite(pct)) setProgress(Math.min(100, Math.max(0, pct)));
    })
      .then((fn) => {
        if (cancelled) fn();
        else unlisten = fn;
      })
      .catch((err) => setError(`Progress events are unavailable: ${errorText(err)}`));
    return () => {
      cancelled = true;
      unlisten();
    };
  }, []);

  const start = async (e) => {
    e.preventDefault();
    setError('');
    setProgress(0);
    setRunning(true);
    try {
      // On success the installer starts and the app ends, so an answer means failure.
      await commands.downloadAndInstallUpdate(url.trim(), filename.trim());
      setError('The update finished without starting the installer.');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="screen">
      <h1 className="screen-title">Update</h1>
      <form className="card stack" onSubmit={start} aria-describedby="update-help">
        <p id="update-help" className="muted">
          Downloads an installer to the temporary folder, starts it and closes Velloscape.
        </p>
        <label htmlFor="update-url">Installer URL</label>
        <input
          id="update-url"
          type="text"
          inputMode="url"
          value={url}
          onChange={(e) => {
            setUrl(e.target.value);
            if (!nameTouched) setFilename(fileNameOf(e.target.value));
          }}
          placeholder="https://updates.example.net/Velloscape-setup.exe"
        />
        <label htmlFor="update-filename">File name</label>
        <input
          id="update-filename"
          type="text"
          value={filename}
          onChange={(e) => {
            setNameTouched(true);
            setFilename(e.target.value);
          }}
          placeholder="Velloscape-setup.exe"
        />
        <div className="row">
          <button type="submit" id="update-start" className="btn btn-primary" disabled={running}>
            {running ? 'Downloading…' : 'Download and install'}
          </button>
        </div>
        {progress !== null && (
          <div className="progress-wrap">
            <label htmlFor="update-progress">Download progress</label>
            <progress id="update-progress" max="100" value={progress}>{progress} %</progress>
            <span className="muted small" aria-live="polite">{progress} %</span>
          </div>
        )}
        {error && <p className="error-text" role="alert" id="update-error">{error}</p>}
      </form>
    </div>
  );
}
