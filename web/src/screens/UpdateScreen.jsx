import { useState, useSyncExternalStore } from 'react';
import { snapshot, startUpdate, subscribe } from '../lib/updateStore.js';
import { fileNameOf } from '../lib/proxy.js';

export default function UpdateScreen() {
  const [url, setUrl] = useState('');
  const [filename, setFilename] = useState('');
  const [nameTouched, setNameTouched] = useState(false);
  const { running, progress, error } = useSyncExternalStore(subscribe, snapshot);

  const start = (e) => {
    e.preventDefault();
    startUpdate(url.trim(), filename.trim());
  };

  return (
    <div className="screen">
      <h1 className="screen-title" tabIndex={-1}>Update</h1>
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
