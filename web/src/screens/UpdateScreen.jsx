import { useState, useSyncExternalStore } from 'react';
import { clearError, setFilename, setUrl, snapshot, startUpdate, subscribe } from '../lib/updateStore.js';
import { checkUpdateFileName, checkUpdateUrl, errorField, installKind, platformOf } from '../lib/updateForm.js';

const PLATFORM = platformOf(typeof navigator === 'undefined' ? '' : navigator.userAgent);

function FieldError({ id, text }) {
  if (!text) return null;
  return <p className="error-text field-error" role="alert" id={id}>{text}</p>;
}

export default function UpdateScreen() {
  const { url, filename, running, progress, error } = useSyncExternalStore(subscribe, snapshot);
  // The page's own checks, made before any call.
  const [checks, setChecks] = useState({ url: '', filename: '' });

  const field = error ? errorField(error) : null;
  const urlError = checks.url || (field === 'url' ? error : '');
  const filenameError = checks.filename || (field === 'filename' ? error : '');
  const generalError = field === 'general' ? error : '';
  const kind = installKind(filename, PLATFORM);

  const start = (e) => {
    e.preventDefault();
    const checkedUrl = checkUpdateUrl(url);
    const checkedName = checkUpdateFileName(filename);
    setChecks({ url: checkedUrl.error ?? '', filename: checkedName.error ?? '' });
    if (checkedUrl.error || checkedName.error) {
      clearError();
      document.getElementById(checkedUrl.error ? 'update-url' : 'update-filename')?.focus();
      return;
    }
    startUpdate(checkedUrl.url, checkedName.filename);
  };

  // Once the whole file is there the installer starts; on Linux a Debian package
  // is installed while Velloscape waits, so the user's consent can be asked for.
  let status = '';
  if (running) status = 'Downloading…';
  if (running && progress !== null && progress >= 100) {
    status = kind?.kind === 'package-installer' && PLATFORM === 'linux' ? 'Waiting for the package installer…' : 'Starting the installer…';
  }

  return (
    <div className="screen">
      <h1 className="screen-title" tabIndex={-1}>Update</h1>
      <form className="card stack" onSubmit={start} aria-describedby="update-help" noValidate>
        <p id="update-help" className="muted">
          Downloads an installer to the temporary folder, starts it and closes Velloscape.
        </p>
        <label htmlFor="update-url">Installer URL</label>
        <input
          id="update-url"
          type="text"
          inputMode="url"
          value={url}
          aria-invalid={urlError ? 'true' : undefined}
          aria-describedby={urlError ? 'update-url-error' : undefined}
          onChange={(e) => {
            setUrl(e.target.value);
            setChecks((c) => ({ ...c, url: '' }));
            if (field === 'url') clearError();
          }}
          placeholder="https://updates.example.net/velloscape_amd64.deb"
        />
        <FieldError id="update-url-error" text={urlError} />
        <label htmlFor="update-filename">File name</label>
        <input
          id="update-filename"
          type="text"
          value={filename}
          aria-invalid={filenameError ? 'true' : undefined}
          aria-describedby={[filenameError && 'update-filename-error', kind && 'update-install-kind'].filter(Boolean).join(' ') || undefined}
          onChange={(e) => {
            setFilename(e.target.value);
            setChecks((c) => ({ ...c, filename: '' }));
            if (field === 'filename') clearError();
          }}
          placeholder={PLATFORM === 'windows' ? 'Velloscape-setup.exe' : 'velloscape_amd64.deb'}
        />
        <FieldError id="update-filename-error" text={filenameError} />
        {kind && (
          <p id="update-install-kind" className="muted small" data-kind={kind.kind}>{kind.text}</p>
        )}
        <div className="row">
          <button type="submit" id="update-start" className="btn btn-primary" disabled={running}>
            {running ? status : 'Download and install'}
          </button>
        </div>
        {progress !== null && (
          <div className="progress-wrap">
            <label htmlFor="update-progress">Download progress</label>
            <progress id="update-progress" max="100" value={progress}>{progress} %</progress>
            <span className="muted small" aria-live="polite">{progress} %</span>
          </div>
        )}
        <FieldError id="update-error" text={generalError} />
      </form>
    </div>
  );
}
