import { useCallback, useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { commands, errorText } from '../shell/index.js';
import { useSession } from '../session.js';
import { netbirdMissing, summarizeNetbird } from '../lib/netbird.js';
import { withoutCredentials } from '../lib/proxy.js';
import { checkAuthServerUrl } from '../lib/signIn.js';
import { readStored, writeStored } from '../lib/storage.js';

const AUTH_URL_KEY = 'velloscape.authServerUrl';
const NETBIRD_DOWNLOAD = 'https://netbird.io/download';

function NetbirdPanel() {
  const [state, setState] = useState({ loading: true });
  const check = useCallback(() => {
    setState({ loading: true });
    commands
      .checkNetbirdStatus()
      .then((doc) => setState({ doc }))
      .catch((err) => setState({ error: errorText(err) }));
  }, []);
  useEffect(check, [check]);

  const [openError, setOpenError] = useState('');
  const openDownload = () => {
    setOpenError('');
    commands.openBrowserUrl(NETBIRD_DOWNLOAD).catch((err) => setOpenError(errorText(err)));
  };

  const summary = state.doc !== undefined ? summarizeNetbird(state.doc) : null;
  const missing = state.error !== undefined && netbirdMissing(state.error);
  return (
    <section className="card" aria-labelledby="netbird-title">
      <div className="card-head">
        <h2 id="netbird-title">NetBird</h2>
        <button type="button" id="netbird-refresh" className="btn btn-ghost btn-small" onClick={check} disabled={state.loading}>
          {state.loading ? 'Checking…' : 'Check again'}
        </button>
      </div>
      <div id="netbird-status" aria-live="polite">
        {state.loading && <p className="muted">Asking the NetBird client…</p>}
        {missing && (
          <div id="netbird-missing">
            <p className="info-text">NetBird is not installed on this computer.</p>
            <p className="muted">
              Velloscape reaches your media service through NetBird's private network: install the NetBird client, connect it,
              then press Check again. The demo works without it.
            </p>
            <button type="button" id="netbird-install" className="btn btn-secondary btn-small" onClick={openDownload}>
              Download NetBird
            </button>{' '}
            <span className="muted small">(opens netbird.io in your browser)</span>
          </div>
        )}
        {state.error !== undefined && !missing && (
          <p className="error-text" role="alert" id="netbird-error">{state.error}</p>
        )}
        {summary && (
          <>
            <p className={summary.connected ? 'ok-text' : 'warn-text'}>
              {summary.connected ? 'NetBird is connected.' : 'NetBird is not fully connected.'}
            </p>
            <dl className="facts">
              {summary.lines.map(([k, v]) => (
                <div key={k}>
                  <dt>{k}</dt>
                  <dd>{v}</dd>
                </div>
              ))}
            </dl>
            <details>
              <summary>Full status document</summary>
              <pre className="code">{JSON.stringify(state.doc, null, 2)}</pre>
            </details>
          </>
        )}
      </div>
      <p className="muted" hidden={missing}>
        No NetBird client yet?{' '}
        <a
          id="netbird-download"
          className="link-button"
          href={NETBIRD_DOWNLOAD}
          onClick={(e) => {
            // The window shows only the app; the download page opens in the user's browser.
            e.preventDefault();
            openDownload();
          }}
        >
          Download NetBird
        </a>{' '}
        (opens in your browser)
      </p>
      {openError && <p className="error-text" role="alert" id="open-url-error">{openError}</p>}
    </section>
  );
}

function LoginPanel() {
  const { session, setSession, pendingLink } = useSession();
  const navigate = useNavigate();
  const [authUrl, setAuthUrl] = useState(() => readStored(AUTH_URL_KEY));
  const [busy, setBusy] = useState('');
  const [error, setError] = useState('');
  const [fieldError, setFieldError] = useState('');

  const login = async (target) => {
    setError('');
    setFieldError('');
    let address = 'demo';
    if (target !== 'demo') {
      // Refused here, in plain words, before the native side is asked.
      const checked = checkAuthServerUrl(target);
      if (checked.error) {
        setFieldError(checked.error);
        document.getElementById('auth-server-url')?.focus();
        return;
      }
      address = checked.url;
    }
    setBusy(target === 'demo' ? 'demo' : 'server');
    try {
      const doc = await commands.login(address);
      const token = doc && typeof doc.token === 'string' ? doc.token : '';
      const profile = doc && typeof doc.profile === 'object' && doc.profile ? doc.profile : null;
      // Only an address that let the user in is worth offering next time.
      if (address !== 'demo') writeStored(AUTH_URL_KEY, withoutCredentials(address));
      setSession({ token, profile, demo: address === 'demo' });
      // A start-up link was waiting for a session: go and play it.
      if (pendingLink) navigate('/play');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy('');
    }
  };

  const signOut = async () => {
    if (!session) return;
    setBusy('signout');
    setError('');
    try {
      await commands.invalidateToken(session.token);
      setSession(null);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy('');
    }
  };

  if (session) {
    const p = session.profile ?? {};
    return (
      <section className="card" aria-labelledby="profile-title">
        <h2 id="profile-title">Signed in{session.demo ? ' (demo)' : ''}</h2>
        <dl className="facts" id="profile">
          <div><dt>Name</dt><dd id="profile-name">{p.name ?? '—'}</dd></div>
          <div><dt>E-mail</dt><dd id="profile-email">{p.email ?? '—'}</dd></div>
          <div><dt>IP</dt><dd id="profile-ip">{p.ip ?? '—'}</dd></div>
        </dl>
        <p className="info-text" id="next-step">Next, open Play and paste the address of a video: an MP4 or WebM file, or an HLS playlist.</p>
        <div className="row">
          <Link className="btn btn-primary" id="go-play" to="/play">Watch a video</Link>
          <button type="button" id="sign-out" className="btn btn-secondary" onClick={signOut} disabled={busy === 'signout'}>
            {busy === 'signout' ? 'Signing out…' : 'Sign out'}
          </button>
        </div>
        {error && <p className="error-text" role="alert" id="login-error">{error}</p>}
      </section>
    );
  }

  return (
    <section className="card" aria-labelledby="login-title">
      <h2 id="login-title">Sign in</h2>
      <form
        className="stack"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          login(authUrl);
        }}
      >
        <label htmlFor="auth-server-url">Authentication server URL</label>
        <input
          id="auth-server-url"
          type="text"
          inputMode="url"
          autoComplete="url"
          placeholder="https://auth.example.net/verify"
          value={authUrl}
          onChange={(e) => {
            setAuthUrl(e.target.value);
            setFieldError('');
          }}
          aria-invalid={fieldError ? 'true' : undefined}
          aria-describedby={fieldError ? 'auth-server-url-error auth-help' : 'auth-help'}
        />
        {fieldError && <p className="error-text field-error" role="alert" id="auth-server-url-error">{fieldError}</p>}
        <p id="auth-help" className="muted small">Reachable over your NetBird network. Once you are signed in, the address is remembered on this computer.</p>
        <div className="row">
          <button type="submit" id="login-button" className="btn btn-primary" disabled={!!busy}>
            {busy === 'server' ? 'Signing in…' : 'Sign in'}
          </button>
          <button type="button" id="demo-login" className="btn btn-secondary" disabled={!!busy} onClick={() => login('demo')}>
            {busy === 'demo' ? 'Starting demo…' : 'Try the demo'}
          </button>
        </div>
      </form>
      {error && <p className="error-text" role="alert" id="login-error">{error}</p>}
    </section>
  );
}

export default function ConnectScreen() {
  return (
    <div className="screen" aria-labelledby="connect-title">
      <h1 id="connect-title" className="screen-title" tabIndex={-1}>Connect</h1>
      <div className="grid-2">
        <LoginPanel />
        <NetbirdPanel />
      </div>
    </div>
  );
}
